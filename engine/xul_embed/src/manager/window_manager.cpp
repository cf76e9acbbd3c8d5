/*
 * Routes the engine's input events to interface windows and paints those windows on idle. Only the
 * manager built to serve becomes s_current and listens: on the game hub for idle, and on the
 * render context for input. handle_event passes each type to its handler. Mouse events are
 * hit-tested over top-level windows from the last registered down, keeping track of hover, focus,
 * click series and a popup's rollup capture, while keys go to the focused window. Input that no
 * window claims goes to the topmost modal window's modal target, or else to the desktop.
 */
#include "manager/window_manager.h"

#include "core/assertion.h"
#include "core/log.h"
#include "device/render_context.h"
#include "events/key_event.h"
#include "events/mouse_event.h"
#include "hub/game_hub.h"
#include "manager/desktop.h"
#include "render/texture_layer.h"
#include "time/clocks.h"
#include "widgets/ui_window.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const k_module = "xul_embed";

// The input types subscribed on the render context; attach and detach walk the same list.
const char* const k_input_events[] = {"key_down",   "key_up",     "key_char",    "button_down",
                                      "button_up",  "mouse_move", "mouse_wheel", "mouse_leave"};

// The serving manager; the constructor asserts that there is at most one.
Window_manager* s_current = nullptr;

int widget_button(int engine_button)
{
    switch (engine_button)
    {
    case Mouse_event::MOUSE_LEFT:
        return WIDGET_BUTTON_LEFT;
    case Mouse_event::MOUSE_RIGHT:
        return WIDGET_BUTTON_RIGHT;
    case Mouse_event::MOUSE_MIDDLE:
        return WIDGET_BUTTON_MIDDLE;
    default:
        LOG_WARN(k_module, "button code %d is none of 1, 2, 3: taken as the left button", engine_button);
        return WIDGET_BUTTON_LEFT;
    }
}

// The first code point of a UTF-8 text, 0 for none.
uint32_t first_code_point(const std::string& text)
{
    if (text.empty())
        return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    uint32_t code = p[0];
    size_t length = 1;
    // The lead byte gives the length and its payload bits. For "é" (C3 A9), code is 0xC3 & 0x1f =
    // 3, then 3 << 6 | 0x29 = 0xE9. Bytes below 0xC0 count as one-byte characters as they are.
    if (code >= 0xf0)
        length = 4, code &= 0x07;
    else if (code >= 0xe0)
        length = 3, code &= 0x0f;
    else if (code >= 0xc0)
        length = 2, code &= 0x1f;
    for (size_t i = 1; i < length; ++i)
    {
        // A missing or malformed continuation byte gives U+FFFD.
        if (i >= size || (p[i] & 0xc0) != 0x80)
            return 0xfffd;
        code = code << 6 | (p[i] & 0x3f);
    }
    return code;
}

bool takes_input(const Ui_window* window)
{
    return window && !window->is_destroyed() && window->is_visible();
}

// The deepest visible, not event-transparent window of the tree of `window`
// under (x, y), given relative to `window`.
Ui_window* search(Ui_window* window, int x, int y, int& local_x, int& local_y)
{
    // x and y are relative to window. Children are tried from last to first, so later siblings
    // win; an event-transparent child is skipped with its whole subtree. If no child takes the
    // point, window itself is the hit, with local_x and local_y set relative to it (a child at x
    // 10 sees x 15 as 5).
    if (x < 0 || y < 0 || x >= window->get_width() || y >= window->get_height() || !takes_input(window))
        return nullptr;
    for (Ui_window* child = window->get_last_child(); child; child = child->get_prev_sibling())
    {
        if (child->m_event_transparent)
            continue;
        if (Ui_window* hit = search(child, x - child->get_x(), y - child->get_y(), local_x, local_y))
            return hit;
    }
    local_x = x;
    local_y = y;
    return window;
}

} // namespace

Window_manager::Window_manager(bool serves)
    : m_desktop(std::make_unique<Desktop>()),
      m_clicks(k_double_click_time, k_double_click_width, k_double_click_height)
{
    // Only a serving manager attaches; any other never receives events from the hub or the render
    // context.
    if (serves)
    {
        ENGINE_ASSERT(s_current == nullptr);
        s_current = this;
        attach();
    }
}

Window_manager::~Window_manager()
{
    // Handlers that run while windows close (unload) may open others; they
    // close in the next pass.
    for (int pass = 0; pass < 8 && !m_windows.empty(); ++pass)
    {
        // Each pass works on a copy, since handlers and destroy may change m_windows, and holds a
        // reference on each window so none is freed during its close event. The eight passes bound
        // the windows that handlers can reopen.
        const std::vector<Ui_window*> windows = m_windows;
        for (Ui_window* window : windows)
            window->add_ref();
        for (Ui_window* window : windows)
        {
            Widget_event close(WIDGET_CLOSE, window);
            window->dispatch_event(close);
            window->destroy();
        }
        for (Ui_window* window : windows)
            window->release();
    }
    ENGINE_ASSERT(m_windows.size() == 0);
    detach();
    m_desktop.reset();
    if (s_current == this)
        s_current = nullptr;
}

Window_manager* Window_manager::get_current()
{
    return s_current;
}

void Window_manager::attach()
{
    // Each flag attaches its part once, so calling this again after the hub or render context
    // appears adds only what is missing.
    if (s_current != this)
        return;
    Game_hub* hub = Game_hub::is_initialized() ? Game_hub::get_instance() : nullptr;
    if (!hub)
        return;
    if (!m_attached_hub)
    {
        hub->add_event_listener("idle", this);
        m_attached_hub = true;
    }
    Render_context* context = hub->get_render_context();
    if (context && !m_attached_context)
    {
        for (const char* type : k_input_events)
            context->add_event_listener(type, this);
        m_attached_context = true;
    }
}

void Window_manager::detach()
{
    Game_hub* hub = Game_hub::is_initialized() ? Game_hub::get_instance() : nullptr;
    if (!hub)
        return;
    // Only listeners that were actually added are removed; with no hub, the flags stay as they
    // are.
    if (m_attached_hub)
        hub->remove_event_listener("idle", this);
    Render_context* context = hub->get_render_context();
    if (context && m_attached_context)
        for (const char* type : k_input_events)
            context->remove_event_listener(type, this);
    m_attached_hub = m_attached_context = false;
}

void Window_manager::register_window(Ui_window* window)
{
    // The newest window goes last, which hit_test, send_to_unclaimed and blocks_focus treat as the
    // top. Each window gets its own modal event target.
    m_windows.push_back(window);
    window->set_modal_event_target(std::make_unique<Event_target>());
}

void Window_manager::unregister_window(Ui_window* window)
{
    if (window == m_focused)
    {
        // m_modal is cleared first because blocks_focus refuses a null focus while a modal window
        // is focused; the focus then moves to none, with its events.
        window->m_modal = false;
        change_focus(nullptr);
    }
    const auto found = std::find(m_windows.begin(), m_windows.end(), window);
    if (found != m_windows.end())
        m_windows.erase(found);
    window->set_modal_event_target(nullptr);
    // The hovered window is forgotten without an exit event.
    if (window == m_hovered)
        m_hovered = nullptr;
    // Checked again, since this window's focus-loss handlers may have focused it again.
    if (window == m_focused)
        m_focused = nullptr;
    // The capture ends with its window: a press must not reach a listener
    // that went with it.
    if (window == m_rollup_window)
    {
        m_rollup_window = nullptr;
        m_rollup_listener = nullptr;
        m_consume_rollup = false;
    }
}

void Window_manager::handle_event(Event& event)
{
    const std::string& type = event.get_type();
    if (type == "idle")
        paint_windows();
    else if (type == "button_down" || type == "button_up" || type == "mouse_move" || type == "mouse_leave" ||
             type == "button_dblclick")
        handle_mouse(static_cast<Mouse_event&>(event));
    else if (type == "mouse_wheel")
        handle_wheel(static_cast<Mouse_event&>(event));
    else if (type == "key_down" || type == "key_up" || type == "key_char")
        handle_key(static_cast<Key_event&>(event));
    else
        LOG_WARN(k_module, "the window manager does not take \"%s\" events", type.c_str());
}

Ui_window* Window_manager::hit_test(int x, int y, int* local_x, int* local_y) const
{
    int lx = 0, ly = 0;
    // Only top-level windows are tried, last registered first, and event-transparent ones are
    // passed over. A modal window that does not take the point ends the search, so windows below
    // it get nothing.
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it)
    {
        Ui_window* window = *it;
        if (window->get_parent() || !takes_input(window))
            continue;
        if (!window->m_event_transparent)
            if (Ui_window* hit = search(window, x - window->get_x(), y - window->get_y(), lx, ly))
            {
                if (local_x)
                    *local_x = lx;
                if (local_y)
                    *local_y = ly;
                return hit;
            }
        if (window->m_modal)
            return nullptr;
    }
    return nullptr;
}

void Window_manager::set_hovered(Ui_window* window)
{
    // m_hovered changes before the exit event, and the enter event goes out only if the exit
    // handlers left this window hovered.
    Ui_window* old = m_hovered;
    m_hovered = window;
    if (old && !old->is_destroyed())
    {
        Widget_event exit(WIDGET_MOUSE_EXIT, old);
        old->dispatch_event(exit);
    }
    if (window && !window->is_destroyed() && window == m_hovered)
    {
        Widget_event enter(WIDGET_MOUSE_ENTER, window);
        window->dispatch_event(enter);
    }
}

bool Window_manager::outside_rollup_window(int x, int y) const
{
    // A capture window that is gone or hidden is treated as not containing any point, so every
    // press counts as outside.
    if (!takes_input(m_rollup_window))
        return true;
    int left = 0, top = 0;
    // The window's origin on screen, compared with the event's screen coordinates.
    m_rollup_window->widget_to_screen(left, top);
    return x < left || y < top || x >= left + m_rollup_window->get_width() ||
           y >= top + m_rollup_window->get_height();
}

void Window_manager::send_mouse(Ui_window* window, int message, int button, int x, int y, int click_count,
                                const Mouse_event& from)
{
    if (window->is_destroyed())
        return;
    Widget_event event(static_cast<Widget_message>(message), window);
    event.button = button;
    event.x = x;
    event.y = y;
    event.click_count = click_count;
    event.shift = from.is_shift();
    event.ctrl = from.is_ctrl();
    event.alt = from.is_alt();
    window->dispatch_event(event);
}

void Window_manager::send_to_unclaimed(Event& event)
{
    // Only the topmost modal window that takes input gets the event, through its modal event
    // target; when there is none, the desktop gets it.
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it)
        if ((*it)->m_modal && takes_input(*it))
        {
            Ui_window* modal = *it;
            modal->add_ref();
            if (Event_target* target = modal->get_modal_event_target())
                target->dispatch_event(event);
            modal->release();
            return;
        }
    m_desktop->dispatch_event(event);
}

void Window_manager::handle_mouse(Mouse_event& event)
{
    const std::string& type = event.get_type();
    const int x = static_cast<int>(event.get_x()), y = static_cast<int>(event.get_y());
    int local_x = 0, local_y = 0;
    // A leave has no window under the pointer, so it ends the hover. The hit window is held until
    // the end, since handlers may destroy it.
    Ui_window* hit = type == "mouse_leave" ? nullptr : hit_test(x, y, &local_x, &local_y);
    if (hit)
        hit->add_ref();
    if (hit != m_hovered)
        set_hovered(hit);

    const bool press = type == "button_down" || type == "button_dblclick";
    int message = WIDGET_MOUSE_MOVE;
    if (type == "button_up")
        message = WIDGET_BUTTON_UP;
    else if (press)
        message = WIDGET_BUTTON_DOWN;
    // Moves and leaves have no button of their own, so they report the left one.
    const int button = type == "mouse_move" || type == "mouse_leave" ? WIDGET_BUTTON_LEFT
                                                                     : widget_button(event.get_button_code());
    if (press)
    {
        if (m_rollup_listener && outside_rollup_window(x, y))
        {
            // Rolling up may close the popup, which ends the capture.
            const bool consume = m_consume_rollup;
            m_rollup_listener->rollup();
            // A consumed press reaches no window, changes no focus and starts no click series.
            if (consume)
            {
                if (hit)
                    hit->release();
                return;
            }
        }
        // A popup (the list of a <select>) leaves the keys with its owner.
        if (hit && hit != m_focused && !hit->is_destroyed() && hit->get_window_type() != Ui_window::POPUP)
            change_focus(hit);
        // m_clock, when set, replaces performance_timer as the time source for click series.
        const double now = m_clock ? m_clock() : performance_timer();
        m_clicks.press(button, now, x, y);
    }
    if (hit)
    {
        // Releases and moves carry the count of the latest press.
        send_mouse(hit, message, button, local_x, local_y, m_clicks.get_count(), event);
        hit->release();
    }
    else
        send_to_unclaimed(event);
}

void Window_manager::handle_wheel(Mouse_event& event)
{
    const int x = static_cast<int>(event.get_x()), y = static_cast<int>(event.get_y());
    int local_x = 0, local_y = 0;
    Ui_window* hit = hit_test(x, y, &local_x, &local_y);
    if (m_rollup_listener && outside_rollup_window(x, y) && m_rollup_listener->rolls_up_on_wheel())
    {
        const bool consume = m_consume_rollup;
        m_rollup_listener->rollup();
        if (consume)
            return;
        // Rolling up may close windows, so the point is tested again.
        hit = hit_test(x, y, &local_x, &local_y);
    }
    if (!hit)
    {
        // A modal window holds the wheel as it holds clicks.
        send_to_unclaimed(event);
        return;
    }
    hit->add_ref();
    Widget_event scroll(WIDGET_SCROLL, hit);
    scroll.x = local_x;
    scroll.y = local_y;
    // Three per unit of wheel delta, with the sign flipped: 1.0 gives -3, and -0.5 gives 2.
    scroll.delta = static_cast<int>(std::lround(event.get_wheel_delta() * -3.0f));
    scroll.shift = event.is_shift();
    scroll.ctrl = event.is_ctrl();
    scroll.alt = event.is_alt();
    hit->dispatch_event(scroll);
    hit->release();
}

void Window_manager::handle_key(Key_event& event)
{
    Ui_window* focused = m_focused;
    // With no focused window that takes input, keys go to the desktop, not to a modal target.
    if (!takes_input(focused))
    {
        m_desktop->dispatch_event(event);
        return;
    }
    const std::string& type = event.get_type();
    Widget_message message = WIDGET_KEY_PRESS;
    if (type == "key_down")
        message = WIDGET_KEY_DOWN;
    else if (type == "key_up")
        message = WIDGET_KEY_UP;
    Widget_event key(message, focused);
    key.shift = event.is_shift();
    key.ctrl = event.is_ctrl();
    key.alt = event.is_alt();
    const uint32_t character = first_code_point(event.get_char());
    // A key_char with a code point above 31 carries it as char_code ('a' gives 97). Control
    // characters such as tab (9), and key down and up, carry the key code instead.
    if (message == WIDGET_KEY_PRESS && character > 31)
        key.char_code = character;
    else
        key.key_code = event.get_key_code();
    focused->add_ref();
    focused->dispatch_event(key);
    // A key that types nothing still makes a key press.
    if (message == WIDGET_KEY_DOWN && event.get_char().empty() && !focused->is_destroyed())
    {
        // Reached only if the key-down handlers left the window alive; it carries the key code.
        Widget_event press(WIDGET_KEY_PRESS, focused);
        press.key_code = event.get_key_code();
        press.shift = key.shift;
        press.ctrl = key.ctrl;
        press.alt = key.alt;
        focused->dispatch_event(press);
    }
    focused->release();
}

bool Window_manager::blocks_focus(const Ui_window* window) const
{
    // Focus is locked only while the focused window is modal and still takes input.
    if (!m_focused || !m_focused->m_modal || !takes_input(m_focused))
        return false;
    // A window opened above the modal one (a dialog it opened) may still
    // take the focus.
    const auto modal = std::find(m_windows.begin(), m_windows.end(), m_focused);
    // Allowed are the modal window itself and any window registered after it; null and windows
    // below it are refused.
    return !window || std::find(modal, m_windows.end(), window) == m_windows.end();
}

void Window_manager::set_focus(Ui_window* window)
{
    // Like change_focus, but without any focus or activation events.
    if (!blocks_focus(window))
        m_focused = window;
}

void Window_manager::change_focus(Ui_window* window)
{
    if (blocks_focus(window))
        return;
    // The old window gets deactivate, then lost focus; the new one gets got focus, then activate.
    // Each is held by a reference during its events.
    Ui_window* old = m_focused;
    if (old)
    {
        old->add_ref();
        Widget_event deactivate(WIDGET_DEACTIVATE, old);
        old->dispatch_event(deactivate);
        Widget_event lost(WIDGET_LOST_FOCUS, old);
        old->dispatch_event(lost);
        old->release();
    }
    m_focused = window;
    if (window)
    {
        window->add_ref();
        Widget_event got(WIDGET_GOT_FOCUS, window);
        window->dispatch_event(got);
        Widget_event activate(WIDGET_ACTIVATE, window);
        window->dispatch_event(activate);
        window->release();
    }
}

bool Window_manager::set_window_modal(Ui_window* window, bool modal)
{
    if (!DATA_CHECK(window && !window->is_destroyed()))
        return false;
    // A window cannot be both modal and event-transparent: each setter refuses the second flag,
    // while turning either off succeeds for any live window.
    if (modal && !DATA_CHECK(!window->m_event_transparent))
        return false;
    window->m_modal = modal;
    return true;
}

bool Window_manager::set_window_event_transparent(Ui_window* window, bool transparent)
{
    if (!DATA_CHECK(window && !window->is_destroyed()))
        return false;
    if (transparent && !DATA_CHECK(!window->m_modal))
        return false;
    window->m_event_transparent = transparent;
    return true;
}

Event_target* Window_manager::get_modal_event_target(Ui_window* window)
{
    if (!DATA_CHECK(window && !window->is_destroyed()))
        return nullptr;
    return window->get_modal_event_target();
}

void Window_manager::capture_rollup(Ui_window* window, Rollup_listener* listener, bool capture, bool consume)
{
    if (capture)
    {
        // A different listener that holds the capture is rolled up. The capture is cleared first,
        // so anything its rollup does to the capture happens before the new capture is set.
        if (m_rollup_listener && m_rollup_listener != listener)
        {
            Rollup_listener* previous = m_rollup_listener;
            m_rollup_listener = nullptr;
            m_rollup_window = nullptr;
            previous->rollup();
        }
        // The same listener capturing again only updates the window and the consume flag.
        m_rollup_listener = listener;
        m_consume_rollup = consume;
        m_rollup_window = window;
    }
    else
    {
        m_rollup_listener = nullptr;
        m_rollup_window = nullptr;
        m_consume_rollup = false;
    }
}

void Window_manager::paint_windows()
{
    // Every client updates before any window paints; the copy and the references keep the windows
    // alive while handlers run.
    const std::vector<Ui_window*> windows = m_windows;
    for (Ui_window* window : windows)
        window->add_ref();
    for (Ui_window* window : windows)
        if (!window->is_destroyed())
            if (Widget_client* client = window->get_client())
                client->update_before_paint();
    for (Ui_window* window : windows)
    {
        Texture_layer* layer = window->get_texture_layer();
        // Only visible windows that have a texture to draw into are painted.
        if (!window->is_destroyed() && window->is_visible() && layer && layer->get_texture())
            window->paint();
    }
    for (Ui_window* window : windows)
        window->release();
}
