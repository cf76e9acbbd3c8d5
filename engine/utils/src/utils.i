/* The script module _utils and its proxy engine.utils: events and input,
 * timers and updates, math types, configuration files, the interpreter
 * embedding, the system layer, tasks, curves, walk maps, region triggers,
 * picking and the shared sequence class Stringvec. Each subsystem keeps its declarations in a file of its own. */
#ifdef SWIGIMPORTED
/* Imported by the other modules for the shared types; only this module
 * carries the script-side listener's engine proxy. */
%module(package="engine") utils
#else
%module(package="engine", moduleimport="import _utils", directors="1") utils
#endif

%include "script/bindings.swg"

%{
#include "core/string_utils.h"
%}

/* The script sequence of strings, shared with the other modules. */
typedef std::vector<std::string> Stringvec;
%template(Stringvec) std::vector<std::string>;

/* The script sequence of characters (picking results). Character itself is
 * wrapped with the models of _gfx_api; objects cross through the shared type
 * table. */
%{
class Character;
class Granny_object;
%}
class Character;
class Granny_object;
%template(Characters) std::vector<Character*>;

%include "core/system_bindings.i"
%include "math/math_bindings.i"
%include "events/event_bindings.i"
%include "time/timer_bindings.i"
%include "config/config_file_bindings.i"
%include "tasks/task_bindings.i"
%include "math/curve_bindings.i"
%include "script/python_embedder_bindings.i"
%include "hub/game_hub_bindings.i"
%include "maps/map_bindings.i"
%include "tools/sprite_tool_bindings.i"
%include "triggers/region_trigger_bindings.i"
#ifndef SWIGIMPORTED
%include "characters/picking_bindings.i"
#endif
