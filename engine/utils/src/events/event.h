#pragma once

#include <string>
#include <unordered_map>
#include <vector>

class Event_target;

// A notification: a type string and the object that dispatched it. Concrete
// events extend it; the type string tells a receiver which one it has.
class Event
{
public:
    Event(const std::string& type, Event_target* target) : m_type(type), m_target(target) {}

    const std::string& get_type() const { return m_type; }
    Event_target* get_target() const { return m_target; }

private:
    std::string m_type;
    Event_target* m_target;
};

class Event_listener
{
public:
    virtual void handle_event(Event& event) = 0;
    virtual ~Event_listener() = default;
};

// Keeps listeners per event type and calls them on dispatch. For one type, a
// new registration goes directly before the last one, so the first listener
// registered is always called last (A, B, C, D registered gives B, C, D, A).
class Event_target
{
public:
    virtual ~Event_target() = default;

    // The same pair may be added twice; it is then called twice.
    virtual void add_event_listener(const std::string& type, Event_listener* listener);
    // Removes the first registration of the pair. An unknown pair is logged
    // and refused (false).
    virtual bool remove_event_listener(const std::string& type, Event_listener* listener);
    // Calls the listeners registered when the dispatch began that are still
    // registered when their turn comes; listeners added meanwhile wait for
    // the next dispatch.
    virtual void dispatch_event(Event& event);

    bool has_event_listener(const std::string& type, const Event_listener* listener) const;

private:
    std::unordered_map<std::string, std::vector<Event_listener*>> m_listeners;
    // Counts removals so that a dispatch only re-checks registrations when
    // one of its handlers actually removed something.
    unsigned m_removal_count = 0;
};
