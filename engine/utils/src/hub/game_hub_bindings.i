/* The game hub: the central singleton that owns the contexts and runs the
 * main loop. Render_context and its relatives are wrapped in _gfx_api; they
 * cross through the shared type table. */
%{
#include "hub/game_hub.h"
%}

#ifndef SWIGIMPORTED
%import "device/render_context.h"
#endif

/* The audio context and the media controller are wrapped in _sfx_api. */
class Audio_context;
class Media_controller;

%script_precondition(Game_hub::release, Game_hub::is_initialized(), "m_game_hub != NULL")
%engine_loop(Game_hub::run)
%ignore Game_hub::handle_event;
/* The hub's private base (the pointer-size source of mouse events) is no
 * business of the scripts. */
%warnfilter(402) Game_hub;

%include "hub/game_hub.h"
