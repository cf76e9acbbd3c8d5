#pragma once

// The two game clocks in seconds, both 0 at start. The game module advances
// real time by each frame's duration (at most 0.1 s) and game time in fixed
// steps of 0.02 s; scripts read and write them. Main thread only.
extern double g_real_time;
extern double g_game_time;

// Seconds on a monotonic clock with sub-microsecond resolution: only
// differences between two readings mean something. Safe on any thread.
double performance_timer();
