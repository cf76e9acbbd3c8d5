/* Clocks, timers, update events and update groups. The clocks appear as
 * cvar.g_real_time and cvar.g_game_time. */
%{
#include "clocks.h"
#include "timers.h"
#include "update_group.h"
%}

%include "clocks.h"
%include "timers.h"

/* Scripts use update groups but do not derive from Updateable. */
%nodefaultctor Updateable;
%ignore Update_group::get_items;
%include "update_group.h"
