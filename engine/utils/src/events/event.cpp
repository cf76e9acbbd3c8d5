/*
 * Keeps per-type listener lists for an Event_target and runs them on dispatch, surviving handlers
 * that change registrations or destroy the target. Destruction_watch objects form a stack linked
 * through m_outer, with the target's m_watches as its top. The target's destructor nulls each
 * watch's pointer, which tells a running dispatch to stop. m_removal_count lets dispatch_event
 * skip rechecking registrations unless something was removed.
 */
#include "events/event.h"

#include "core/assertion.h"
#include "core/log.h"

#include <algorithm>

// Pushes this watch onto the target's stack; m_outer keeps the previous top.
Event_target::Destruction_watch::Destruction_watch(Event_target& target) : m_target(&target), m_outer(target.m_watches)
{
    target.m_watches = this;
}

Event_target::Destruction_watch::~Destruction_watch()
{
    // Watches end in the reverse order of their making, so a live target's
    // innermost watch is this one.
    if (m_target)
        m_target->m_watches = m_outer;
}

Event_target& Event_target::operator=(const Event_target& other)
{
    // Replacing the lists may drop listeners a running dispatch still holds, so it counts as a
    // removal.
    m_listeners = other.m_listeners;
    ++m_removal_count;
    return *this;
}

Event_target::~Event_target()
{
    for (Destruction_watch* watch = m_watches; watch; watch = watch->m_outer)
        watch->m_target = nullptr;
}

void Event_target::add_event_listener(const std::string& type, Event_listener* listener)
{
    ENGINE_ASSERT(listener);
    std::vector<Event_listener*>& listeners = m_listeners[type];
    // With [A], adding B gives [B, A], and then C gives [B, C, A].
    if (listeners.empty())
        listeners.push_back(listener);
    else
        listeners.insert(listeners.end() - 1, listener);
}

bool Event_target::remove_event_listener(const std::string& type, Event_listener* listener)
{
    auto found = m_listeners.find(type);
    if (found != m_listeners.end())
    {
        std::vector<Event_listener*>& listeners = found->second;
        auto position = std::find(listeners.begin(), listeners.end(), listener);
        if (position != listeners.end())
        {
            listeners.erase(position);
            // An emptied list is erased so a later dispatch of that type returns at once.
            if (listeners.empty())
                m_listeners.erase(found);
            ++m_removal_count;
            return true;
        }
    }
    LOG_INFO("debug", "event type: %s", type.c_str());
    return DATA_CHECK(false);
}

bool Event_target::has_event_listener(const std::string& type, const Event_listener* listener) const
{
    auto found = m_listeners.find(type);
    return found != m_listeners.end() &&
           std::find(found->second.begin(), found->second.end(), listener) != found->second.end();
}

void Event_target::dispatch_event(Event& event)
{
    auto found = m_listeners.find(event.get_type());
    if (found == m_listeners.end())
        return;

    // Handlers may change the registrations, so the dispatch runs over a
    // copy, kept on the stack for the usual handful of listeners.
    constexpr size_t k_stack_copy_size = 16;
    const std::vector<Event_listener*>& listeners = found->second;
    const size_t count = listeners.size();
    Event_listener* stack_copy[k_stack_copy_size];
    std::vector<Event_listener*> heap_copy;
    Event_listener** snapshot = stack_copy;
    if (count > k_stack_copy_size)
    {
        heap_copy = listeners;
        snapshot = heap_copy.data();
    }
    else
    {
        std::copy(listeners.begin(), listeners.end(), stack_copy);
    }

    // Made after the snapshot, so a handler that destroys this target clears it.
    const Destruction_watch watch(*this);
    const unsigned removals_before = m_removal_count;
    for (size_t i = 0; i < count; ++i)
    {
        // Presence is tested, not position: a listener removed and re-added mid-dispatch is still
        // called here, and a doubly registered listener keeps both calls after one removal.
        if (m_removal_count != removals_before && !has_event_listener(event.get_type(), snapshot[i]))
            continue;
        snapshot[i]->handle_event(event);
        // The rest were listening to a target that is gone.
        if (watch.target_destroyed())
            return;
    }
}
