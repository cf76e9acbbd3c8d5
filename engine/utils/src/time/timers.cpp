#include "time/timers.h"

#include "core/assertion.h"
#include "time/clocks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// A timer counts as due this close before its time, so that a clock summed
// up from many steps (50 steps of 0.02 s are not exactly 1 in binary) still
// reaches timers at exact multiples of the step.
constexpr double k_due_tolerance = 1e-6;

} // namespace

int Timers::s_next_id = 1;

int Timers::add_real_timer(double interval, bool repeat)
{
    return add_timer(m_real_timers, g_real_time, interval, repeat);
}

int Timers::add_game_timer(double interval, bool repeat)
{
    return add_timer(m_game_timers, g_game_time, interval, repeat);
}

int Timers::add_timer(Timer_schedule& schedule, double now, double interval, bool repeat)
{
    // A repeating timer without a positive interval would fire forever
    // within one update.
    if (!DATA_CHECK(std::isfinite(interval) && (interval > 0 || !repeat)))
        return -1;

    const int id = s_next_id++;
    ENGINE_ASSERT(s_next_id > 0 && s_next_id < INT32_MAX);
    schedule.add(now + interval, Timer_schedule::Timer{id, repeat, interval});
    return id;
}

bool Timers::remove_timer(int id)
{
    if (m_real_timers.remove(id) || m_game_timers.remove(id))
        return true;
    return DATA_CHECK(false);
}

double Timers::get_rest_time(int id) const
{
    double due;
    if (m_real_timers.find(id, due))
        return std::max(0.0, due - g_real_time);
    if (m_game_timers.find(id, due))
        return std::max(0.0, due - g_game_time);
    return -1.0;
}

std::string Timers::get_timer_type(int id) const
{
    double due;
    if (m_real_timers.find(id, due))
        return "real";
    if (m_game_timers.find(id, due))
        return "game";
    return "timer not found";
}

void Timers::update_real_timers(double now)
{
    fire_due_timers(m_real_timers, now, "real");
}

void Timers::update_game_timers(double now)
{
    fire_due_timers(m_game_timers, now, "game");
}

void Timers::fire_due_timers(Timer_schedule& schedule, double now, const char* type)
{
    // Handlers may add and remove timers, so the earliest one is looked up
    // afresh after every event.
    while (!schedule.empty() && schedule.earliest_due() <= now + k_due_tolerance)
    {
        double due;
        const Timer_schedule::Timer timer = schedule.take_earliest(due);
        if (timer.repeat)
            schedule.add(due + timer.interval, timer);

        Timer_event event(this, timer.id, type);
        dispatch_event(event);
    }
}
