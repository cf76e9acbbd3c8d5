/* The script module _xul_embed and its proxy engine.xul_embed: the embedded
 * user interface, its windows, desktop and window manager. */
%module(package="engine", moduleimport="import _xul_embed") xul_embed

%include "script/bindings.swg"
%import "utils.i"

%include "widgets/window_bindings.i"
%include "manager/manager_bindings.i"
%include "embed/embed_bindings.i"
%include "ui_script/ui_event_bindings.i"
