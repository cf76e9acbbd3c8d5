#pragma once

// Counts the clicks of a series: a press of the same button within the
// double-click time of the last press, and closer to it than the
// double-click rectangle in both directions, continues the series;
// any other press starts a new one.
class Click_counter
{
public:
    Click_counter(double double_click_time, int width, int height)
        : m_time(double_click_time), m_width(width), m_height(height)
    {
    }

    // The click count of a press of `button` at (x, y) at time `now` (seconds).
    int press(int button, double now, int x, int y);
    int get_count() const { return m_count; }

private:
    double m_time;
    int m_width;
    int m_height;
    double m_last_time = -1.0e9;
    int m_last_x = 0;
    int m_last_y = 0;
    int m_last_button = -1;
    int m_count = 0;
};
