#pragma once

#include <deque>
#include <string>
#include <utility>

class Texture;

// The on-screen display: short-lived text lines and a frame-rate counter
// written over the picture in window pixels with a bitmap font. The charset
// picture holds the printable ASCII glyphs (32-126) in one row, 13.33 texels
// apart, in a texture 2048 texels wide. Main thread only.
class OSD
{
public:
    static void enable() { m_enabled = true; }
    static void disable() { m_enabled = false; }
    static bool is_enabled() { return m_enabled; }
    static void set_charset(Texture* charset) { m_charset = charset; }
    static Texture* get_charset() { return m_charset; }
    static void show_FPS(bool show) { m_show_fps = show; }

    // Records the line with the time now, when enabled and not empty.
    static void add_line(const std::string& text);
    static int get_width(const std::string& text) { return 8 * static_cast<int>(text.size()); }
    static int get_height() { return 14; }
    // Draws the text with its top left corner at (x, y).
    static void render_line(const std::string& text, int x, int y);
    // Draws the lines of the last 10 seconds from the top, drops older ones,
    // then the frame rate at the top right when it is shown.
    static void update_OSD();

    // The six "adventure_sprite" vertices (x, y, z, w, u, v) of each byte of
    // the text: 36 floats a byte. Bytes outside 32-126 show "?".
    static void build_line_vertices(const std::string& text, int x, int y, float* vertices);
    // The frame-rate text of the counter's current state.
    static std::string get_fps_text();
    static float get_average_fps() { return m_smoothed_rate; }
    static float get_lowest_fps() { return m_lowest_rate; }
    static size_t get_line_count() { return m_lines.size(); }
    // Where the display takes "now" from: the performance timer unless a
    // test sets another clock (null restores it).
    static void set_clock(double (*clock)());
    // Back to the state at start: disabled, no lines, counter cleared.
    static void reset();

private:
    static double now();
    static void update_frame_rate(double now);

    static bool m_enabled;
    static Texture* m_charset;
    static std::deque<std::pair<double, std::string>> m_lines;
    static bool m_show_fps;
    static double m_last_time;
    static bool m_clock_started;
    static int m_frames;
    static double m_window_time;
    static float m_smoothed_rate;
    static float m_lowest_rate;
    static double (*m_clock)();
};
