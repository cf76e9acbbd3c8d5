#pragma once

#include "events/event.h"

#include <string>

// "region_trigger": a character entered or left a region of a
// `Region_trigger`, which is the event's target. Scripts may make one too.
class Region_trigger_event : public Event
{
public:
    Region_trigger_event(Event_target* target, int region_identifier, const std::string& object_identifier,
                         bool enter)
        : Event("region_trigger", target), m_region_identifier(region_identifier),
          m_object_identifier(object_identifier), m_enter(enter)
    {
    }

    int get_region_identifier() const { return m_region_identifier; }
    // The character's identifier.
    const std::string& get_object_identifier() const { return m_object_identifier; }
    // True for entering, false for leaving.
    bool is_enter_event() const { return m_enter; }

private:
    int m_region_identifier;
    std::string m_object_identifier;
    bool m_enter;
};
