#pragma once

// Every class that the script module _utils wraps. Each script module
// includes this: the shared type table records the conversions between a
// wrapped class and its wrapped bases (an Event_target and all the classes
// derived from it), and those need the classes' declarations wherever a
// module uses one of them.

#include "area_map.h"
#include "clocks.h"
#include "config_file.h"
#include "curve.h"
#include "event.h"
#include "game_hub.h"
#include "heightmap.h"
#include "heightmap_tool.h"
#include "key_event.h"
#include "log.h"
#include "math_types.h"
#include "mouse_event.h"
#include "python_embedder.h"
#include "resimport.h"
#include "string_utils.h"
#include "system_info.h"
#include "task_queue.h"
#include "timers.h"
#include "update_group.h"
