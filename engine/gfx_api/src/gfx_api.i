/* The script module _gfx_api and its proxy engine.gfx_api: rendering,
 * scenes, sprites, models, animation trees and particles. */
%module(package="engine", moduleimport="import _gfx_api") gfx_api

%include "bindings.swg"
%import "utils.i"

%{
#include "math_types.h"
%}

/* The sequence of target positions (a character's view direction targets). */
%template(Targets) std::vector<Vector3>;

%include "render_bindings.i"
%include "scene_bindings.i"
