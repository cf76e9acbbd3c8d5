/* Characters and their walkers, and pick, which _utils has with the other
 * picking functions and picked_thing (characters/picking_bindings.i). */
%{
#include "characters/char_move.h"
#include "characters/character.h"
#include "characters/picking.h"
%}

%include <typemaps.i>

%include "characters/character.h"

/* Characters make their walkers; what the walker keeps for the renderer and
 * its character is the engine's business. */
%nodefaultctor Char_move;
%ignore Char_move::Char_move;
%ignore Char_move::k_start_delay;
%ignore Char_move::k_near_order;
%ignore Char_move::k_jog_distance;
%ignore Char_move::k_keep_away;
%ignore Char_move::k_slow_down_distance;
%ignore Char_move::get_path;
%ignore Char_move::set_previous_placement;
%apply bool& OUTPUT { bool& moving };
%apply float& OUTPUT { float& x, float& y };
%include "characters/char_move.h"
%clear bool& moving, float& x, float& y;

/* The picking functions and picked_thing are _utils' (imported without
 * them); pick is in both modules. */
struct picked_thing;
typedef std::vector<picked_thing> tpicked_things;
%include "characters/picking_typemaps.i"
void pick(long x, long y, tpicked_things& things);
