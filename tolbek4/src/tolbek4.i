/* The script module _tolbek4 of the game module compiled into the engine.
 * Its proxy is engine.tolbek4, which leaves the name tolbek4 to the game's
 * own script package. */
%module(package="engine", moduleimport="import _tolbek4") tolbek4

%include "script/bindings.swg"
%import "utils.i"
%import "gfx_api.i"

%include "tolbek4_bindings.i"
