#pragma once

// Every class that the script module _utils wraps. Each script module
// includes this: the shared type table records the conversions between a
// wrapped class and its wrapped bases (an Event_target and all the classes
// derived from it), and those need the classes' declarations wherever a
// module uses one of them.

#include "config/config_file.h"
#include "core/log.h"
#include "core/string_utils.h"
#include "core/system_info.h"
#include "events/event.h"
#include "events/key_event.h"
#include "events/media_events.h"
#include "events/mouse_event.h"
#include "hub/game_hub.h"
#include "maps/area_map.h"
#include "maps/heightmap.h"
#include "math/curve.h"
#include "math/math_types.h"
#include "script/python_embedder.h"
#include "script/resimport.h"
#include "tasks/task_queue.h"
#include "time/clocks.h"
#include "time/timers.h"
#include "time/update_group.h"
#include "tools/heightmap_tool.h"
#include "tools/sprite_tool.h"
#include "triggers/region_trigger.h"
#include "triggers/region_trigger_event.h"
