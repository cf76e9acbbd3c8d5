/* The script module _gfx_api and its proxy engine.gfx_api: rendering,
 * scenes, sprites, models, animation trees and particles. */
%module(package="engine", moduleimport="import _gfx_api") gfx_api

%include "script/bindings.swg"
%import "utils.i"

%{
#include "math/math_types.h"
%}

/* The sequence of target positions (a character's view direction targets). */
%template(Targets) std::vector<Vector3>;

%include "device/device_bindings.i"
%include "render/render_bindings.i"
%include "sprites/sprite_bindings.i"
%include "scene/scene_bindings.i"
%include "render/adventure_render_bindings.i"
%include "models/model_bindings.i"
%include "animation/animation_bindings.i"
