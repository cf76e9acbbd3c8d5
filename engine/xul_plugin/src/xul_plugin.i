/* The script module _xul_plugin and its proxy engine.xul_plugin: the engine
 * running in another program's window. */
%module(package="engine", moduleimport="import _xul_plugin") xul_plugin

%include "script/bindings.swg"
%import "utils.i"

%include "plugin/plugin_bindings.i"
