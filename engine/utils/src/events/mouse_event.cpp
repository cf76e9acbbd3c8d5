#include "events/mouse_event.h"

#include "core/assertion.h"

#include <algorithm>

namespace {

const Mouse_event::Render_size_source* g_render_size_source = nullptr;

} // namespace

Mouse_event::Mouse_event(const std::string& type, Event_target* target, int button_code, long x, long y,
                         float wheel_delta, bool alt, bool ctrl, bool shift, bool double_click)
    : Event(type, target), m_button_code(button_code), m_x(x), m_y(y), m_wheel_delta(wheel_delta), m_alt(alt),
      m_ctrl(ctrl), m_shift(shift), m_double_click(double_click)
{
    if (g_render_size_source)
    {
        long width = 0;
        long height = 0;
        g_render_size_source->get_render_size(width, height);
        m_x = std::min(m_x, width - 1);
        m_y = std::min(m_y, height - 1);
    }
    // A refused type is left in the event; the refusal reaches the script
    // layer, which raises instead of handing the event out.
    if (!DATA_CHECK(type=="button_down" || type=="button_up" || type=="mouse_move" || type=="mouse_wheel" ||
                    type=="mouse_leave" || type=="mouse_enter"))
        return;
}

void Mouse_event::set_render_size_source(const Render_size_source* source)
{
    g_render_size_source = source;
}
