#pragma once

#include "events/event.h"
#include "time/timer_schedule.h"

#include <string>

// "timer": a timer fell due. Dispatched by the Timers object that holds it.
class Timer_event : public Event
{
public:
    Timer_event(Event_target* target, int timer_id, const std::string& timer_type)
        : Event("timer", target), m_timer_id(timer_id), m_timer_type(timer_type)
    {
    }

    int get_timer_id() const { return m_timer_id; }
    // "real" or "game".
    const std::string& get_timer_type() const { return m_timer_type; }

private:
    int m_timer_id;
    std::string m_timer_type;
};

// One-shot and repeating timers on the real clock (g_real_time) and the game
// clock (g_game_time). Whoever drives the clocks calls update_real_timers and
// update_game_timers after advancing them; every timer due by then fires,
// in order of due time (equal times in the order the timers were added), as a
// Timer_event dispatched through this object. A repeating timer is due again
// one interval after the time it was due, not after the update that fired
// it, so it never drifts: one that fell several intervals behind fires once
// per missed interval. Listeners may add and remove timers while handling.
// A one-shot timer is gone once it fires. Ids are unique in the process.
// Main thread only.
class Timers : public Event_target
{
public:
    // Both return the new timer's id, or -1 (logged) when the interval is not
    // a finite number or a repeating timer's interval is not positive.
    int add_real_timer(double interval, bool repeat);
    int add_game_timer(double interval, bool repeat);
    // Refused (logged, false) for an id this object does not hold.
    bool remove_timer(int id);
    // Seconds until the timer is due on its clock, at least 0; -1 for an
    // unknown id.
    double get_rest_time(int id) const;
    // "real" or "game"; "timer not found" for an unknown id.
    std::string get_timer_type(int id) const;

    void update_real_timers(double now);
    void update_game_timers(double now);

private:
    int add_timer(Timer_schedule& schedule, double now, double interval, bool repeat);
    void fire_due_timers(Timer_schedule& schedule, double now, const char* type);

    Timer_schedule m_real_timers;
    Timer_schedule m_game_timers;

    static int s_next_id;
};
