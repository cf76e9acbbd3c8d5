/* Clocks, timers, update events and update groups. The clocks appear as
 * cvar.g_real_time and cvar.g_game_time. */
%{
#include "time/clocks.h"
#include "time/timers.h"
#include "time/update_group.h"
%}

%include "time/clocks.h"
%include "time/timers.h"

/* Scripts use update groups but do not derive from Updateable. A group
 * keeps the script objects of the members scripts add (keep_script_object). */
%nodefaultctor Updateable;
%ignore Update_group::get_items;
%typemap(ret) bool add, bool insert %{
  if (result)
    keep_script_object(arg2, swig_obj[1]);
%}
%typemap(ret) bool remove %{
  if (result)
    release_script_object(arg2);
%}
%include "time/update_group.h"
%typemap(ret) bool add, bool insert, bool remove "";
