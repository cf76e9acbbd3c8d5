/*
 * Tests Timers by moving the global clocks g_real_time and g_game_time and passing each new
 * absolute time to the matching update call, with Timer_journal recording every "timer" event and
 * optionally acting inside the handler. Real and game timers are updated separately, so each
 * advance fires only its own kind. Timer_schedule is checked against an ordered std::map model
 * through random adds, removals and takes of the earliest timer. Update_group is checked for call
 * order, nesting and removal during an update, and performance_timer for moving forward in
 * seconds.
 */
#include "time/timers.h"

#include "time/timer_schedule.h"

#include "log_capture.h"
#include "time/clocks.h"
#include "time/update_group.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <random>
#include <thread>
#include <vector>

namespace {

// Records every timer event and runs an optional action on it.
class Timer_journal : public Event_listener
{
public:
    // Registered for the whole life of the journal; the destructor unregisters so the Timers
    // object never calls a destroyed listener.
    explicit Timer_journal(Timers& timers) : m_timers(timers) { timers.add_event_listener("timer", this); }
    ~Timer_journal() override { m_timers.remove_event_listener("timer", this); }

    void handle_event(Event& event) override
    {
        // The static_cast assumes every "timer" event is a Timer_event.
        auto& timer_event = static_cast<Timer_event&>(event);
        EXPECT_EQ(event.get_target(), &m_timers);
        ids.push_back(timer_event.get_timer_id());
        types.push_back(timer_event.get_timer_type());
        if (action)
            action(timer_event.get_timer_id());
    }

    std::vector<int> ids;
    std::vector<std::string> types;
    std::function<void(int)> action;

private:
    Timers& m_timers;
};

class Timers_test : public testing::Test
{
protected:
    // The clocks are globals shared by every test, so each test starts them from zero.
    Timers_test()
    {
        g_real_time = 0.0;
        g_game_time = 0.0;
    }

    // The update receives the new absolute time, not the step, so timers compare their due times
    // against it.
    void advance_real(double seconds)
    {
        g_real_time += seconds;
        timers.update_real_timers(g_real_time);
    }

    void advance_game(double seconds)
    {
        g_game_time += seconds;
        timers.update_game_timers(g_game_time);
    }

    Timers timers;
    Timer_journal journal{timers};
};

} // namespace

TEST_F(Timers_test, one_shot_timer_fires_once_when_due_and_is_gone)
{
    // With the clock at 10, the timer is due at 11; after 0.5 s the rest is 0.5, and at 11 it
    // fires.
    g_real_time = 10.0;
    const int id = timers.add_real_timer(1.0, false);
    EXPECT_EQ(timers.get_timer_type(id), "real");

    advance_real(0.5);
    EXPECT_TRUE(journal.ids.empty());
    EXPECT_DOUBLE_EQ(timers.get_rest_time(id), 0.5);

    advance_real(0.5);
    EXPECT_EQ(journal.ids, std::vector<int>{id});
    EXPECT_EQ(journal.types, std::vector<std::string>{"real"});
    EXPECT_EQ(timers.get_timer_type(id), "timer not found");
    // An unknown id gives -1 as its rest time.
    EXPECT_EQ(timers.get_rest_time(id), -1.0);

    advance_real(5.0);
    EXPECT_EQ(journal.ids.size(), 1u);
}

TEST_F(Timers_test, repeating_timer_catches_up_once_per_missed_interval)
{
    const int id = timers.add_game_timer(0.5, true);
    // Interval 0.5 over 2.2 s: due at 0.5, 1.0, 1.5 and 2.0, so four events; the next is due at
    // 2.5, leaving 0.3.
    advance_game(2.2);
    EXPECT_EQ(journal.ids, std::vector<int>(4, id));
    EXPECT_EQ(journal.types, std::vector<std::string>(4, "game"));
    EXPECT_NEAR(timers.get_rest_time(id), 0.3, 1e-9);

    // An overdue timer has no rest time left.
    const int overdue = timers.add_game_timer(0.1, false);
    // Added at 2.2 with 0.1, so due at 2.3; the clock moves to 3.2 with no update, so the timer
    // has not fired and its rest is clamped at 0 rather than going negative.
    g_game_time += 1.0;
    EXPECT_EQ(timers.get_rest_time(overdue), 0.0);
}

TEST_F(Timers_test, timers_fire_in_due_order_and_equal_times_in_insertion_order)
{
    const int a = timers.add_real_timer(0.3, false);
    const int b = timers.add_real_timer(0.1, false);
    const int c = timers.add_real_timer(0.2, false);
    const int d = timers.add_real_timer(0.1, false);
    const int game = timers.add_game_timer(0.1, false);

    advance_real(1.0);
    // b and d are both due at 0.1 and fire in the order they were added; the game timer stays
    // untouched by the real update.
    EXPECT_EQ(journal.ids, (std::vector<int>{b, d, c, a}));
    advance_game(1.0);
    EXPECT_EQ(journal.ids.back(), game);
}

TEST_F(Timers_test, repeating_timers_do_not_drift_with_uneven_frames)
{
    const int id = timers.add_real_timer(0.1, true);
    const double frames[] = {0.033, 0.05, 0.017, 0.1, 0.011, 0.079};
    for (int i = 0; i < 600; ++i)
        advance_real(frames[i % 6]);
    // 600 frames of 0.29 s per six: 29 s, so exactly 290 intervals.
    EXPECT_EQ(journal.ids.size(), 290u);
    // A rest of 0.1 at exactly 29 s shows each next due time follows from the previous due time
    // rather than from the frame that fired it; otherwise the uneven frames would push every
    // firing later.
    EXPECT_NEAR(timers.get_rest_time(id), 0.1, 1e-6);
}

TEST_F(Timers_test, game_steps_reach_timers_at_exact_multiples)
{
    timers.add_game_timer(0.5, true);
    std::vector<int> firing_steps;
    // The step number is recovered from the clock by rounding; 0.5 / 0.02 = 25, so firings are
    // expected at steps 25, 50, up to 500, though repeated adds of 0.02 carry rounding error.
    journal.action = [&](int) { firing_steps.push_back(static_cast<int>(std::lround(g_game_time / 0.02))); };
    for (int step = 0; step < 500; ++step)
        advance_game(0.02);
    std::vector<int> expected;
    for (int step = 25; step <= 500; step += 25)
        expected.push_back(step);
    EXPECT_EQ(firing_steps, expected);
}

TEST_F(Timers_test, removed_timers_do_not_fire_and_unknown_ids_are_refused)
{
    const int id = timers.add_real_timer(1.0, true);
    // Removing a repeating timer before it ever fires stops all its events.
    EXPECT_TRUE(timers.remove_timer(id));
    advance_real(5.0);
    EXPECT_TRUE(journal.ids.empty());

    Log_capture capture;
    // A second removal of the same id and an id never issued each log one assertion and return
    // false.
    EXPECT_FALSE(timers.remove_timer(id));
    EXPECT_FALSE(timers.remove_timer(12345678));
    EXPECT_EQ(capture.messages(), std::vector<std::string>(2, "Assertion failed! (false)."));
}

TEST_F(Timers_test, handlers_may_remove_and_add_timers)
{
    const int repeating = timers.add_real_timer(0.1, true);
    const int first = timers.add_real_timer(0.2, false);
    const int victim = timers.add_real_timer(0.3, false);
    int added = -1;
    std::string own_type_in_handler;
    // The repeating timer removes itself at 0.1, so it fires once. first, at 0.2, already finds
    // itself gone inside its own handler, removes victim before its 0.3 due time, and adds a timer
    // due at once.
    journal.action = [&](int id) {
        if (id == repeating)
            timers.remove_timer(repeating);
        if (id == first)
        {
            own_type_in_handler = timers.get_timer_type(first);
            timers.remove_timer(victim);
            added = timers.add_real_timer(0.0, false);
        }
    };
    advance_real(1.0);
    // The new timer is due at once and fires within the same update.
    EXPECT_EQ(journal.ids, (std::vector<int>{repeating, first, added}));
    EXPECT_EQ(own_type_in_handler, "timer not found");
    EXPECT_EQ(timers.get_timer_type(victim), "timer not found");
    EXPECT_EQ(timers.get_timer_type(repeating), "timer not found");
}

TEST_F(Timers_test, intervals_that_could_never_settle_are_refused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A repeating interval of 0 or less would never move its due time forward, and NaN due times
    // cannot be ordered; one assertion is logged for each case and -1 is returned.
    for (const auto& [interval, repeat] : {std::pair{0.0, true}, {-1.0, true}, {nan, false}, {nan, true}})
    {
        Log_capture capture;
        EXPECT_EQ(timers.add_game_timer(interval, repeat), -1);
        EXPECT_EQ(capture.messages(), std::vector<std::string>{
                                          "Assertion failed! (std::isfinite(interval) && (interval > 0 || !repeat))."});
    }
    // A one-shot timer in the past is merely due at once.
    const int id = timers.add_game_timer(-1.0, false);
    advance_game(0.0);
    EXPECT_EQ(journal.ids, std::vector<int>{id});
}

TEST_F(Timers_test, ids_are_unique_across_timer_objects)
{
    // A second Timers object issues ids distinct from the first's, and does not find ids it never
    // issued.
    Timers other;
    const int a = timers.add_real_timer(1.0, false);
    const int b = other.add_real_timer(1.0, false);
    const int c = timers.add_game_timer(1.0, false);
    EXPECT_GT(a, 0);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(a, c);
    EXPECT_EQ(timers.get_timer_type(b), "timer not found");
}

// The map key (due, insertion number) orders ties by insertion, so model.begin() is the timer the
// schedule should give up first.
TEST(Timer_schedule, agrees_with_an_ordered_map_through_random_operations)
{
    // The model: (due, insertion number) -> id, with ids looked up by search.
    std::map<std::pair<double, int>, int> model;
    Timer_schedule schedule;
    // A fixed seed makes the 20000 steps repeat the same way on every run.
    std::mt19937 random(7);
    int next_id = 1;
    int insertion = 0;
    for (int step = 0; step < 20000; ++step)
    {
        const unsigned operation = random() % 10;
        // Of ten outcomes, five add, three remove a random timer and two take the earliest; an
        // empty model always adds, so removal and take never run on an empty schedule.
        if (operation < 5 || model.empty())
        {
            // Few distinct due times, so that ties are common.
            const double due = static_cast<double>(random() % 50);
            schedule.add(due, Timer_schedule::Timer{next_id, false, 0.0});
            model.emplace(std::make_pair(due, insertion++), next_id++);
        }
        else if (operation < 8)
        {
            auto victim = model.begin();
            std::advance(victim, random() % model.size());
            ASSERT_TRUE(schedule.remove(victim->second));
            // The second removal of the same id must fail, since the timer is already gone.
            ASSERT_FALSE(schedule.remove(victim->second));
            model.erase(victim);
        }
        else
        {
            double due = -1.0;
            const Timer_schedule::Timer timer = schedule.take_earliest(due);
            ASSERT_EQ(timer.id, model.begin()->second);
            ASSERT_EQ(due, model.begin()->first.first);
            model.erase(model.begin());
        }
        // After every step the schedule must agree with the model on emptiness, the earliest due
        // time and the due time of a randomly chosen id.
        ASSERT_EQ(schedule.empty(), model.empty());
        if (!model.empty())
        {
            ASSERT_EQ(schedule.earliest_due(), model.begin()->first.first);
            const auto& [key, id] = *std::next(model.begin(), static_cast<long>(random() % model.size()));
            double due = -1.0;
            ASSERT_NE(schedule.find(id, due), nullptr);
            ASSERT_EQ(due, key.first);
        }
    }
    double due;
    // next_id was never issued, so find must fail.
    EXPECT_EQ(schedule.find(next_id, due), nullptr);
}

namespace {

class Recording_item : public Updateable
{
public:
    // Each update appends the item's name letter to the shared string, so the string shows the
    // call order.
    Recording_item(char name, std::string& journal) : m_name(name), m_journal(journal) {}

    void update(float elapsed) override
    {
        m_journal += m_name;
        last_elapsed = elapsed;
        if (action)
            action();
    }

    float last_elapsed = 0.0f;
    std::function<void()> action;

private:
    char m_name;
    std::string& m_journal;
};

} // namespace

TEST(Update_group, updates_members_in_list_order)
{
    std::string journal;
    Recording_item a('A', journal), b('B', journal), c('C', journal), d('D', journal);
    Update_group inner;
    inner.add(&d);
    Update_group group;
    group.add(&a);
    group.add(&c);
    // insert places b before c, giving A, B, C, then the nested group, which updates D with the
    // same elapsed time.
    EXPECT_TRUE(group.insert(&b, &c));
    group.add(&inner);

    group.update(0.1f);
    EXPECT_EQ(journal, "ABCD");
    EXPECT_EQ(a.last_elapsed, 0.1f);
    EXPECT_EQ(d.last_elapsed, 0.1f);

    EXPECT_TRUE(group.remove(&b));
    journal.clear();
    group.update(0.02f);
    EXPECT_EQ(journal, "ACD");
}

TEST(Update_group, non_members_are_refused)
{
    std::string journal;
    Recording_item a('A', journal), b('B', journal);
    Update_group group;
    group.add(&a);

    Log_capture capture;
    // b is not a member, so neither inserting before it nor removing it works, and a null item is
    // refused; each logs one assertion and the member list is unchanged.
    EXPECT_FALSE(group.insert(&b, &b));
    EXPECT_FALSE(group.remove(&b));
    EXPECT_FALSE(group.add(nullptr));
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{"Assertion failed! (found).", "Assertion failed! (found).",
                                                            "Assertion failed! (item)."}));
    EXPECT_EQ(group.get_items(), std::vector<Updateable*>{&a});
}

TEST(Update_group, a_member_removed_during_an_update_is_not_called)
{
    std::string journal;
    Recording_item a('A', journal), b('B', journal), c('C', journal);
    Update_group group;
    group.add(&a);
    group.add(&b);
    group.add(&c);
    // During its own update, a removes itself and b, which has not been called yet; b is skipped
    // and c is still updated.
    a.action = [&] {
        group.remove(&a);
        group.remove(&b);
    };
    group.update(0.1f);
    EXPECT_EQ(journal, "AC");
    EXPECT_EQ(group.get_items(), std::vector<Updateable*>{&c});
}

TEST(Clocks, performance_timer_moves_forward_with_real_time)
{
    const double start = performance_timer();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double later = performance_timer();
    // A 20 ms sleep must show as at least 0.015, so the value counts in seconds, and a later read
    // is never smaller.
    EXPECT_GE(later - start, 0.015);
    EXPECT_GE(performance_timer(), later);
}
