/*
 * Static on-screen text. Lines given to add_line are timestamped, and on each update_OSD those
 * under ten seconds old are drawn stacked from the top, 14 pixels apart, as two textured triangles
 * per character from the charset texture. When m_show_fps is set, it also measures the frame rate
 * between updates and draws an average and a low figure at the top right. Time comes from
 * performance_timer unless set_clock installs another function, and reset returns every static to
 * its starting value. Nothing is drawn unless m_enabled is set and a charset is present.
 */
#include "render/osd.h"

#include "core/assertion.h"
#include "device/render_context.h"
#include "effects/effect.h"
#include "hub/game_hub.h"
#include "time/clocks.h"

#include <cstdio>
#include <vector>

namespace {

constexpr int k_glyph_width = 8;
constexpr int k_glyph_height = 14;
// Six vertices of six floats each per glyph.
constexpr int k_floats_per_glyph = 36;
constexpr double k_line_life = 10.0;
// Seconds after which the low figure starts over.
constexpr double k_rate_window = 3.0;

} // namespace

bool OSD::m_enabled = false;
Texture* OSD::m_charset = nullptr;
std::deque<std::pair<double, std::string>> OSD::m_lines;
bool OSD::m_show_fps = false;
double OSD::m_last_time = 0.0;
bool OSD::m_clock_started = false;
int OSD::m_frames = 0;
double OSD::m_window_time = 0.0;
float OSD::m_smoothed_rate = 0.0f;
// 10000 means no rate has been measured yet in the window, so the first measured rate replaces it.
float OSD::m_lowest_rate = 10000.0f;
double (*OSD::m_clock)() = nullptr;

double OSD::now()
{
    return m_clock ? m_clock() : performance_timer();
}

void OSD::set_clock(double (*clock)())
{
    m_clock = clock;
}

void OSD::reset()
{
    m_enabled = false;
    m_charset = nullptr;
    m_lines.clear();
    m_show_fps = false;
    m_last_time = 0.0;
    m_clock_started = false;
    m_frames = 0;
    m_window_time = 0.0;
    m_smoothed_rate = 0.0f;
    m_lowest_rate = 10000.0f;
}

void OSD::add_line(const std::string& text)
{
    // Lines are stored only while the display is enabled and the text is non-empty, each stamped
    // with the current clock.
    if (m_enabled && !text.empty())
        m_lines.emplace_back(now(), text);
}

void OSD::build_line_vertices(const std::string& text, int x, int y, float* v)
{
    for (size_t i = 0; i < text.size(); ++i, v += k_floats_per_glyph)
    {
        int code = static_cast<unsigned char>(text[i]);
        // Bytes outside printable ASCII 32..126, including those above 127, are drawn as '?'.
        if (code < 32 || code > 126)
            code = '?';
        const float x0 = static_cast<float>(x + k_glyph_width * static_cast<int>(i));
        const float x1 = x0 + k_glyph_width;
        const float y0 = static_cast<float>(y);
        const float y1 = y0 + k_glyph_height;
        // Each code above 32 moves the left edge a further 13.33/2048 of the texture width, and
        // each glyph is 13/2048 wide; v spans 0.125 to 0.8125.
        const float left = ((code - 32) * 13.33f - 6.0f) / 2048.0f;
        const float right = left + 13.0f / 2048.0f;
        const float top = 0.125f, bottom = 0.8125f;
        const float corners[6][4] = {{x0, y0, left, top},  {x1, y0, right, top},    {x0, y1, left, bottom},
                                     {x0, y1, left, bottom}, {x1, y0, right, top}, {x1, y1, right, bottom}};
        // Each vertex holds x and y, then 1 and 1, then u and v, matching the 24-byte stride used
        // in render_line.
        for (int c = 0; c < 6; ++c)
        {
            float* out = v + c * 6;
            out[0] = corners[c][0];
            out[1] = corners[c][1];
            out[2] = 1.0f;
            out[3] = 1.0f;
            out[4] = corners[c][2];
            out[5] = corners[c][3];
        }
    }
}

void OSD::render_line(const std::string& text, int x, int y)
{
    // Without a charset (logged once when it could not be read) the display
    // is off.
    if (!m_enabled || text.empty() || !m_charset)
        return;
    Game_hub* hub = Game_hub::get_instance();
    Render_context* context = hub ? hub->get_render_context() : nullptr;
    Effect* effect = context ? context->get_effect("alpha") : nullptr;
    if (!effect || !context->has_vertex_type("adventure_sprite"))
        return;
    std::vector<float> vertices(text.size() * k_floats_per_glyph);
    build_line_vertices(text, x, y, vertices.data());
    effect->set_texture(effect->get_parameter_handle("p_texture"), m_charset);
    // Six vertices per character, drawn as count / 3 triangles.
    const int count = static_cast<int>(text.size()) * 6;
    const int passes = effect->begin();
    for (int pass = 0; pass < passes; ++pass)
    {
        effect->begin_pass(pass);
        void* locked = context->lock_vertices(context->get_vertex_type("adventure_sprite"), 24, count);
        if (locked)
        {
            std::copy(vertices.begin(), vertices.end(), static_cast<float*>(locked));
            context->unlock_vertices();
            context->draw_dynamic(Render_context::DPT_TRIANGLELIST, count / 3);
        }
        effect->end_pass();
    }
    effect->end();
}

void OSD::update_OSD()
{
    if (!m_enabled)
        return;
    const double time = now();
    // Lines stamped before time - 10 are erased: at time 25 the limit is 15, so a line from 14.9
    // goes. Before 10 seconds have passed, nothing expires.
    const double limit = time <= k_line_life ? 0.0 : time - k_line_life;
    int y = 0;
    for (auto line = m_lines.begin(); line != m_lines.end();)
    {
        if (line->first >= limit)
        {
            render_line(line->second, 0, y);
            y += k_glyph_height;
            ++line;
        }
        else
            line = m_lines.erase(line);
    }
    if (!m_show_fps)
        return;
    update_frame_rate(time);
    const std::string text = get_fps_text();
    Game_hub* hub = Game_hub::is_initialized() ? Game_hub::get_instance() : nullptr;
    const int width = hub && hub->get_render_context() ? hub->get_render_context()->get_width() : 0;
    // The rate text is right-aligned using get_width; with no hub, the width is 0.
    render_line(text, width - get_width(text), 0);
}

void OSD::update_frame_rate(double time)
{
    // The first update only starts the clock: there is no frame before it.
    if (!m_clock_started)
    {
        m_clock_started = true;
        m_last_time = time;
        return;
    }
    const double dt = time - m_last_time;
    if (dt <= 0.0)
    {
        ++m_frames;
        return;
    }
    // Frames that arrived with no time passing are counted in: two updates at the same time, then
    // one 0.05 s later, give 2 / 0.05 = 40.
    const float rate = static_cast<float>((m_frames + 1) / dt);
    m_window_time += dt;
    // Moves the average towards rate with weight 1/(rate+1): at rate 60, an average of 50 becomes
    // 51 × 60 / 61 ≈ 50.2. Its fixed point is rate itself.
    m_smoothed_rate = (m_smoothed_rate + 1.0f) * rate / (rate + 1.0f);
    m_last_time = time;
    m_frames = 0;
    // Once more than three seconds have passed, the low figure resets, so the current rate becomes
    // the new low.
    if (m_window_time > k_rate_window)
    {
        m_window_time = 0.0;
        m_lowest_rate = 10000.0f;
    }
    if (rate < m_lowest_rate)
        m_lowest_rate = rate;
}

std::string OSD::get_fps_text()
{
    char text[64];
    // snprintf cuts off any output longer than 63 characters.
    std::snprintf(text, sizeof text, "FPS: avg %3.1f low %3.1f", m_smoothed_rate, m_lowest_rate);
    return text;
}
