/* Region triggers and their events. The game hub calls handle_event. */
%{
#include "triggers/region_trigger.h"
#include "triggers/region_trigger_event.h"
%}

%refusing_constructor(Region_trigger)
%ignore Region_trigger::handle_event;
%ignore Region_trigger::check;
%ignore Region_trigger::scene_subjects;
%ignore Region_trigger::Subject;
%include "triggers/region_trigger.h"
%include "triggers/region_trigger_event.h"
