/*
 * Tests Event_target: listeners register under an event type, and dispatch_event calls those
 * registered for the event's type, even while handlers change the target. Recording_listener
 * appends its name to a shared journal, so the journal shows the call order. Its optional m_action
 * lets a handler add or remove listeners, or destroy the target, in the middle of a dispatch. The
 * checks show that the first listener added runs last, removals take effect at once, additions
 * wait for the next dispatch, and a destroyed target ends the dispatch.
 */
#include "events/event.h"

#include "log_capture.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Records its name on every event and runs an optional action.
class Recording_listener : public Event_listener
{
public:
    // The journal is held by reference, so it must outlive the listener.
    Recording_listener(std::string name, std::string& journal) : m_name(std::move(name)), m_journal(journal) {}

    void handle_event(Event& event) override
    {
        m_journal += m_name;
        if (m_action)
            m_action(event);
    }

    // Public so a test can set it after the listener is built.
    std::function<void(Event&)> m_action;

private:
    std::string m_name;
    std::string& m_journal;
};

} // namespace

TEST(Event_target, first_listener_stays_last)
{
    std::string journal;
    Recording_listener a("A", journal), b("B", journal), c("C", journal), d("D", journal);
    Event_target target;
    Event idle("idle", &target);

    target.add_event_listener("idle", &a);
    target.dispatch_event(idle);
    EXPECT_EQ(journal, "A");

    journal.clear();
    target.add_event_listener("idle", &b);
    target.dispatch_event(idle);
    // The first listener added keeps the last place; later ones run before it in the order they
    // were added.
    EXPECT_EQ(journal, "BA");

    journal.clear();
    target.add_event_listener("idle", &c);
    target.add_event_listener("idle", &d);
    target.dispatch_event(idle);
    // With A, B, C and D added in that order, the calls go B, C, D, A.
    EXPECT_EQ(journal, "BCDA");

    journal.clear();
    Event other("update", &target);
    target.dispatch_event(other);
    // A listener for another type is never called.
    EXPECT_EQ(journal, "");
}

TEST(Event_target, removal_during_dispatch_skips_the_removed_listener)
{
    std::string journal;
    Recording_listener x("X", journal), y("Y", journal), first("F", journal);
    Event_target target;
    target.add_event_listener("idle", &first);
    target.add_event_listener("idle", &x);
    target.add_event_listener("idle", &y);
    // Calls run X, Y, F, so X removes Y before Y's turn.
    x.m_action = [&](Event&) { target.remove_event_listener("idle", &y); };

    Event idle("idle", &target);
    target.dispatch_event(idle);
    // Y is skipped in this same dispatch.
    EXPECT_EQ(journal, "XF");
}

TEST(Event_target, a_handler_that_destroys_the_target_ends_the_dispatch)
{
    std::string journal;
    Recording_listener x("X", journal), inner("I", journal), first("F", journal);
    auto target = std::make_unique<Event_target>();
    target->add_event_listener("idle", &first);
    target->add_event_listener("idle", &x);
    target->add_event_listener("nested", &inner);
    // The target goes while an outer and an inner dispatch run over it.
    x.m_action = [&](Event&) {
        Event nested("nested", target.get());
        // The inner handler destroys the target while both dispatches are still running.
        inner.m_action = [&](Event&) { target.reset(); };
        target->dispatch_event(nested);
    };

    Event idle("idle", target.get());
    target->dispatch_event(idle);
    // F is never called, so both dispatches stopped once the target was gone.
    EXPECT_EQ(journal, "XI");
    EXPECT_EQ(target, nullptr);
}

TEST(Event_target, listener_added_during_dispatch_waits_for_the_next_one)
{
    std::string journal;
    Recording_listener a("A", journal), late("L", journal);
    Event_target target;
    target.add_event_listener("idle", &a);
    a.m_action = [&](Event&) {
        // The check keeps the second dispatch from adding late again.
        if (!target.has_event_listener("idle", &late))
            target.add_event_listener("idle", &late);
    };

    Event idle("idle", &target);
    target.dispatch_event(idle);
    // late is not called in the dispatch during which it was added.
    EXPECT_EQ(journal, "A");
    target.dispatch_event(idle);
    // In the second dispatch late runs before a, since the first listener added stays last.
    EXPECT_EQ(journal, "ALA");
}

TEST(Event_target, duplicate_registrations_are_called_twice_and_removed_one_at_a_time)
{
    std::string journal;
    Recording_listener a("A", journal);
    Event_target target;
    target.add_event_listener("idle", &a);
    // The same pair registered twice is kept twice.
    target.add_event_listener("idle", &a);

    Event idle("idle", &target);
    target.dispatch_event(idle);
    EXPECT_EQ(journal, "AA");
    // The event reports the target it was built with.
    EXPECT_EQ(idle.get_target(), &target);

    journal.clear();
    // Removal takes away one of the two registrations.
    EXPECT_TRUE(target.remove_event_listener("idle", &a));
    target.dispatch_event(idle);
    EXPECT_EQ(journal, "A");
}

TEST(Event_target, removing_an_unknown_pair_is_logged_and_refused)
{
    Log_capture capture;
    std::string journal;
    Recording_listener a("A", journal);
    Event_target target;
    target.add_event_listener("idle", &a);

    EXPECT_FALSE(target.remove_event_listener("update", &a));
    // The refusal logs the event type and a failed check.
    EXPECT_TRUE(capture.contains("<log:message>event type: update</log:message>"));
    EXPECT_TRUE(capture.contains("Assertion failed! (false)."));
    // The registration under the other type is kept.
    EXPECT_TRUE(target.has_event_listener("idle", &a));
}
