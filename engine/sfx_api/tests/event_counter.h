/*
 * Test listener that records the type and target of each event it receives, in arrival order, in
 * two parallel vectors. Annotation events also add "id:data" to annotations. count tallies how
 * many recorded types equal the one asked for.
 */
#pragma once

#include "events/event.h"
#include "events/media_events.h"

#include <string>
#include <vector>

// Records the events of the types it listens to, in order.
class Event_counter : public Event_listener
{
public:
    void handle_event(Event& event) override
    {
        types.push_back(event.get_type());
        targets.push_back(event.get_target());
        if (event.get_type() == "annotation")
        {
            // Only the type string is checked before the downcast, so an event typed "annotation"
            // must be an Annotation_event.
            const auto& annotation = static_cast<Annotation_event&>(event);
            annotations.push_back(annotation.get_annotation_id() + ":" + annotation.get_annotation_data());
        }
    }
    int count(const std::string& type) const
    {
        int found = 0;
        for (const std::string& seen : types)
            found += seen == type;
        return found;
    }

    std::vector<std::string> types;
    std::vector<Event_target*> targets;
    std::vector<std::string> annotations;
};
