/*
 * Defines the two game clocks and reads the steady clock in fractional seconds.
 */
#include "time/clocks.h"

#include <chrono>

double g_real_time = 0.0;
double g_game_time = 0.0;

double performance_timer()
{
    const auto since_epoch = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since_epoch).count();
}
