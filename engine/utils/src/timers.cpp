#include "timers.h"

#include "assertion.h"
#include "clocks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// A timer counts as due this close before its time, so that a clock summed
// up from many steps (50 steps of 0.02 s are not exactly 1 in binary) still
// reaches timers at exact multiples of the step.
constexpr double k_due_tolerance = 1e-6;

const char* clock_name(bool real)
{
    return real ? "real" : "game";
}

} // namespace

int Timers::s_next_id = 1;

int Timers::add_real_timer(double interval, bool repeat)
{
    return add_timer(Clock::real, interval, repeat);
}

int Timers::add_game_timer(double interval, bool repeat)
{
    return add_timer(Clock::game, interval, repeat);
}

int Timers::add_timer(Clock clock, double interval, bool repeat)
{
    // A repeating timer without a positive interval would fire forever
    // within one update.
    if (!DATA_CHECK(std::isfinite(interval) && (interval > 0 || !repeat)))
        return -1;

    const int id = s_next_id++;
    ENGINE_ASSERT(s_next_id > 0 && s_next_id < INT32_MAX);
    const double now = clock == Clock::real ? g_real_time : g_game_time;
    const auto position = schedule_of(clock).emplace(now + interval, Timer{id, repeat, interval, clock});
    m_timers_by_id.emplace(id, position);
    return id;
}

bool Timers::remove_timer(int id)
{
    const auto found = m_timers_by_id.find(id);
    if (found == m_timers_by_id.end())
        return DATA_CHECK(false);
    schedule_of(found->second->second.clock).erase(found->second);
    m_timers_by_id.erase(found);
    return true;
}

double Timers::get_rest_time(int id) const
{
    const auto found = m_timers_by_id.find(id);
    if (found == m_timers_by_id.end())
        return -1.0;
    const double now = found->second->second.clock == Clock::real ? g_real_time : g_game_time;
    return std::max(0.0, found->second->first - now);
}

std::string Timers::get_timer_type(int id) const
{
    const auto found = m_timers_by_id.find(id);
    if (found == m_timers_by_id.end())
        return "timer not found";
    return clock_name(found->second->second.clock == Clock::real);
}

void Timers::update_real_timers(double now)
{
    fire_due_timers(m_real_timers, now);
}

void Timers::update_game_timers(double now)
{
    fire_due_timers(m_game_timers, now);
}

void Timers::fire_due_timers(Schedule& schedule, double now)
{
    // Handlers may add and remove timers, so the earliest one is looked up
    // afresh after every event.
    while (!schedule.empty() && schedule.begin()->first <= now + k_due_tolerance)
    {
        const auto earliest = schedule.begin();
        const double due = earliest->first;
        const Timer timer = earliest->second;
        schedule.erase(earliest);
        if (timer.repeat)
            m_timers_by_id[timer.id] = schedule.emplace(due + timer.interval, timer);
        else
            m_timers_by_id.erase(timer.id);

        Timer_event event(this, timer.id, clock_name(timer.clock == Clock::real));
        dispatch_event(event);
    }
}
