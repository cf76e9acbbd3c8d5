/*
 * Continues or restarts the click series on each press, and remembers that press to compare the
 * next one with.
 */
#include "manager/click_counter.h"

#include <cstdlib>

int Click_counter::press(int button, double now, int x, int y)
{
    if (button == m_last_button && now - m_last_time < m_time && std::abs(x - m_last_x) < m_width &&
        std::abs(y - m_last_y) < m_height)
        ++m_count;
    else
        m_count = 1;
    m_last_button = button;
    m_last_time = now;
    m_last_x = x;
    m_last_y = y;
    return m_count;
}
