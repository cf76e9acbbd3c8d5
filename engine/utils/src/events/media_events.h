#pragma once

#include "events/event.h"

#include <string>

// "media": a sound buffer finished its play, or a video stream its last
// picture; the target is the buffer or the stream.
class Media_events : public Event
{
public:
    explicit Media_events(Event_target* target) : Event("media", target) {}
    Media_events(const std::string& type, Event_target* target) : Event(type, target) {}
};

// "annotation": one timed packet of an annotation track of a media stream.
// The id is the track's name, the data the packet's bytes (subtitle ids in
// the game's films).
class Annotation_event : public Event
{
public:
    Annotation_event(Event_target* target, const std::string& annotation_id, const std::string& annotation_data)
        : Event("annotation", target), m_annotation_id(annotation_id), m_annotation_data(annotation_data)
    {
    }

    const std::string& get_annotation_id() const { return m_annotation_id; }
    const std::string& get_annotation_data() const { return m_annotation_data; }

private:
    std::string m_annotation_id;
    std::string m_annotation_data;
};
