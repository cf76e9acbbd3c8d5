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
    // Kinds of event carry fields of their own, and queued events are
    // released through this base.
    virtual ~Event() = default;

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
    // Tells code that runs handlers whether one of them destroyed the target
    // (a script dropping the last reference to it), so that the code stops
    // before touching the target again. Watches nest and cost no allocation.
    class Destruction_watch
    {
    public:
        explicit Destruction_watch(Event_target& target);
        ~Destruction_watch();
        Destruction_watch(const Destruction_watch&) = delete;
        Destruction_watch& operator=(const Destruction_watch&) = delete;

        bool target_destroyed() const { return m_target == nullptr; }

    private:
        friend class Event_target;
        Event_target* m_target;
        Destruction_watch* m_outer;
    };

    Event_target() = default;
    Event_target(const Event_target& other) : m_listeners(other.m_listeners) {}
    Event_target& operator=(const Event_target& other);
    virtual ~Event_target();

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
    // The innermost watch; watches are never copied with the target.
    Destruction_watch* m_watches = nullptr;
};
