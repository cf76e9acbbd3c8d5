/* The script module _xul_plugin and its proxy engine.xul_plugin: the engine
 * running as a browser plug-in. */
%module(package="engine", moduleimport="import _xul_plugin") xul_plugin

%include "script/bindings.swg"
%import "utils.i"
