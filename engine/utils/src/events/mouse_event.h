#pragma once

#include "events/event.h"

#include <string>

// "button_down", "button_up", "mouse_move", "mouse_wheel", "mouse_leave" or
// "mouse_enter". Positions are window pixels; x and y are clamped to at most
// the render context's width - 1 and height - 1 (smaller values, negative
// ones included, stay as given). The size comes from the game hub, which
// installs a Render_size_source while it exists; events made without one (in
// tools and tests) keep their position.
class Mouse_event : public Event
{
public:
    enum Button_code
    {
        NO_BUTTON_PRESSED = -1,
        MOUSE_LEFT = 1,
        MOUSE_RIGHT = 2,
        MOUSE_MIDDLE = 3
    };

    // The size of the render context that pointer positions refer to.
    class Render_size_source
    {
    public:
        virtual void get_render_size(long& width, long& height) const = 0;

    protected:
        ~Render_size_source() = default;
    };

    // Any other type is logged and refused (the refusal is left for the
    // script layer to raise); the event keeps the type it was given.
    Mouse_event(const std::string& type, Event_target* target, int button_code, long x, long y,
                float wheel_delta, bool alt, bool ctrl, bool shift, bool double_click);

    int get_button_code() const { return m_button_code; }
    long get_x() const { return m_x; }
    long get_y() const { return m_y; }
    // In wheel notches; positive away from the user.
    float get_wheel_delta() const { return m_wheel_delta; }
    bool is_alt() const { return m_alt; }
    bool is_ctrl() const { return m_ctrl; }
    bool is_shift() const { return m_shift; }
    bool is_double_click() const { return m_double_click; }

    // Installed by the game hub when it creates its render context and
    // removed (null) when it releases it. The source must outlive its use.
    static void set_render_size_source(const Render_size_source* source);

private:
    int m_button_code;
    long m_x;
    long m_y;
    float m_wheel_delta;
    bool m_alt;
    bool m_ctrl;
    bool m_shift;
    bool m_double_click;
};
