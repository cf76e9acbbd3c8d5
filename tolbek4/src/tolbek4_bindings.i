/* The game object and the game's renderer. */
%{
/* The class hierarchies of _gfx_api that the shared type table records. */
#include "animation/anim_tree.h"
#include "animation/anim_tree_animation.h"
#include "animation/anim_tree_blend.h"
#include "animation/anim_tree_crossfade.h"
#include "animation/anim_tree_view_direction.h"
#include "characters/char_move.h"
#include "characters/character.h"
#include "scene/adventure_camera.h"

#include "adventure_scene_factory.h"
#include "tolbek4.h"
#include "tolbek_render.h"
/* Classes of _gfx_api that are also event listeners: the shared type table's
 * conversions to Event_listener need them. */
#include "sprites/animated_sprite.h"
%}

%script_precondition(Tolbek_render::init_instance, !Adventure_render::has_instance(), "m_render == NULL")
%ignore Tolbek_render::render_frame;
%ignore Tolbek_render::get_tolbek_instance;
%ignore Frame_renderer;
%include "tolbek_render.h"

/* The hub and the render context call handle_event; scripts may hand it
 * events too (an "idle" of the hub draws a frame). The game object is no
 * script listener, so the listener's wrapping does not apply. */
%exception Tolbek4::handle_event %{
  {
    Script_call_scope script_call;
    try {
      $action
    } catch (const std::exception& error) {
      script_call.fail(error.what());
      SWIG_fail;
    }
    if (!script_call.finish())
      SWIG_fail;
  }
%}
%ignore Tolbek4::set_clock;
%ignore Tolbek4::k_step;
%ignore Tolbek4::k_longest_frame;
%engine_loop(Tolbek4::run)
%include "tolbek4.h"

%include "adventure_scene_factory.h"
