/* The script module _xul_embed and its proxy engine.xul_embed: the embedded
 * user interface, its desktop and window manager. */
%module(package="engine", moduleimport="import _xul_embed") xul_embed

%include "script/bindings.swg"
%import "utils.i"
