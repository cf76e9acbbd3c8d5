/*
 * Turns queued SDL window, keyboard, text, mouse-button, wheel and motion events into the engine's
 * events and dispatches them from the render context. process_events drains the whole queue on
 * each call. It drops events for other windows through is_own_window_event and passes each
 * remaining one to handle_event, which routes it by kind. Motion is merged so that only the last
 * position of a poll is reported, after every other event of that poll. The handlers share the
 * modifier flags, the focus flag and the mouse-inside flag. They also share m_dispatch_input: when
 * it is false, that state still updates but no input event is dispatched.
 */
#include "device/gl/gl_render_context.h"

#include "device/gl/gl_key_map.h"

#include "events/key_event.h"
#include "events/mouse_event.h"

namespace {

// Position given to mouse_leave events, far outside any drawable, because SDL's leave event
// carries no coordinates.
const long k_outside = -10000;

// The code points of a UTF-8 text with the bytes of each.
template <typename Visit>
void for_each_character(const char* text, Visit visit)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p)
    {
        int length = 1;
        unsigned code = *p;
        // The lead byte sets the sequence length and keeps only its payload bits. For example, "é"
        // is 0xC3 0xA9: 0xC3 gives length 2 and code 0x03, then 0x03 << 6 | (0xA9 & 0x3f) = 0xE9.
        // A byte below 0xc0, whether ASCII or a stray continuation byte, is one character on its
        // own.
        if (code >= 0xf0)
            length = 4, code &= 0x07;
        else if (code >= 0xe0)
            length = 3, code &= 0x0f;
        else if (code >= 0xc0)
            length = 2, code &= 0x1f;
        // The loop stops at the first byte that is not a continuation, including the terminating
        // zero. A truncated sequence therefore yields only the bytes it has, and the next
        // character starts at the unexpected byte.
        int i = 1;
        for (; i < length && (p[i] & 0xc0) == 0x80; ++i)
            code = code << 6 | (p[i] & 0x3f);
        visit(code, std::string(reinterpret_cast<const char*>(p), size_t(i)));
        p += i;
    }
}

// Any other button maps to NO_BUTTON_PRESSED, which handle_mouse_button drops.
int button_code(Uint8 sdl_button)
{
    switch (sdl_button)
    {
    case SDL_BUTTON_LEFT:
        return Mouse_event::MOUSE_LEFT;
    case SDL_BUTTON_RIGHT:
        return Mouse_event::MOUSE_RIGHT;
    case SDL_BUTTON_MIDDLE:
        return Mouse_event::MOUSE_MIDDLE;
    default:
        return Mouse_event::NO_BUTTON_PRESSED;
    }
}

} // namespace

void GL_Render_context::process_events(bool dispatch_input)
{
    // Stored so that the handlers below, which take no flag, can see it.
    m_dispatch_input = dispatch_input;
    // Deferred deletions make GL calls, so they run only on the device thread.
    if (is_device_thread())
        run_deferred_work();

    SDL_Event event;
    SDL_MouseMotionEvent last_motion{};
    bool moved = false;
    // Events are handled in queue order, except motion. Only the latest motion of our own window
    // is kept, and motion for other windows is dropped.
    while (SDL_PollEvent(&event))
    {
        if (event.type == SDL_MOUSEMOTION)
        {
            if (is_own_window_event(event.motion.windowID))
            {
                last_motion = event.motion;
                moved = true;
            }
            continue;
        }
        handle_event(event);
    }
    // One mouse_move per call, dispatched after the rest of the batch. A button press polled after
    // a move is therefore dispatched before that move.
    if (moved)
        handle_mouse_motion(last_motion);

    // Set by focus gain; the pointer grab returns only in fullscreen.
    if (m_reclip_pending)
    {
        m_reclip_pending = false;
        if (m_fullscreen && m_window)
            SDL_SetWindowGrab(m_window, SDL_TRUE);
    }
}

bool GL_Render_context::is_own_window_event(uint32_t window_id) const
{
    // An adopted host window takes the place of the window this context created.
    SDL_Window* window = m_foreign_window ? m_foreign_window : m_window;
    // Window ID 0 marks an event tied to no window, which is always accepted.
    return window_id == 0 || (window && window_id == SDL_GetWindowID(window));
}

void GL_Render_context::dispatch_simple(const char* type)
{
    Event event(type, this);
    dispatch_event(event);
}

// Refreshes the flags from SDL, since key releases that happened while the window was unfocused
// never reached handle_key.
void GL_Render_context::read_modifier_state()
{
    const SDL_Keymod modifiers = SDL_GetModState();
    m_alt = modifiers & KMOD_ALT;
    m_ctrl = modifiers & KMOD_CTRL;
    m_shift = modifiers & KMOD_SHIFT;
}

void GL_Render_context::handle_event(const SDL_Event& event)
{
    switch (event.type)
    {
    // SDL_QUIT carries no window ID, so it is never filtered and becomes the same window_close as
    // closing the window.
    case SDL_QUIT:
        dispatch_simple("window_close");
        break;
    case SDL_WINDOWEVENT:
        if (is_own_window_event(event.window.windowID))
            handle_window_event(event.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (is_own_window_event(event.key.windowID))
            handle_key(event.key);
        break;
    case SDL_TEXTINPUT:
        if (is_own_window_event(event.text.windowID))
            handle_text(event.text);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (is_own_window_event(event.button.windowID))
            handle_mouse_button(event.button);
        break;
    case SDL_MOUSEWHEEL:
        if (is_own_window_event(event.wheel.windowID))
            handle_mouse_wheel(event.wheel);
        break;
    default:
        break;
    }
}

void GL_Render_context::handle_window_event(const SDL_WindowEvent& event)
{
    switch (event.event)
    {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    {
        SDL_Window* window = SDL_GetWindowFromID(event.windowID);
        // Nothing is resized without a GL context or while minimized. The drawable size is in
        // pixels and can differ from the window size.
        if (!m_gl_context || !window || (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED))
            break;
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(window, &width, &height);
        // A zero size or an unchanged one skips the reset. For example, a second 1280x720 report
        // after 1280x720 does nothing.
        if (width > 0 && height > 0 && (width != m_width || height != m_height))
        {
            m_width = width;
            m_height = height;
            context_reset();
        }
        break;
    }
    case SDL_WINDOWEVENT_EXPOSED:
        dispatch_simple("paint");
        break;
    case SDL_WINDOWEVENT_CLOSE:
        dispatch_simple("window_close");
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // Modifiers are reread on every focus gain. app_activated and the pending re-grab happen
        // only on the inactive-to-active transition.
        read_modifier_state();
        if (!m_active)
        {
            m_active = true;
            dispatch_simple("app_activated");
            m_reclip_pending = true;
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (m_active)
        {
            m_active = false;
            dispatch_simple("app_deactivated");
            // The grab is released at once, so the pointer can leave a fullscreen window that lost
            // focus.
            if (m_fullscreen && m_window)
                SDL_SetWindowGrab(m_window, SDL_FALSE);
        }
        break;
    case SDL_WINDOWEVENT_LEAVE:
        if (m_mouse_inside)
        {
            // Cleared even when input is not dispatched, so the next motion still produces
            // mouse_enter.
            m_mouse_inside = false;
            if (m_dispatch_input)
            {
                Mouse_event leave("mouse_leave", this, Mouse_event::NO_BUTTON_PRESSED, k_outside, k_outside, 0.0f,
                                  m_alt, m_ctrl, m_shift, false);
                dispatch_event(leave);
            }
        }
        break;
    default:
        break;
    }
}

void GL_Render_context::handle_key(const SDL_KeyboardEvent& event)
{
    const bool down = event.type == SDL_KEYDOWN;
    // Auto-repeat key downs are dropped, giving one key_down per press; repeated key ups are not
    // filtered.
    if (down && event.repeat)
        return;
    const int key_code = key_code_from_scancode(event.keysym.scancode);
    // Modifier flags update before the dispatch check, so they stay current while input is
    // suppressed.
    switch (event.keysym.scancode)
    {
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
        m_shift = down;
        break;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
        m_ctrl = down;
        break;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
        m_alt = down;
        break;
    default:
        break;
    }
    // Keys missing from the key map (-1) dispatch nothing.
    if (key_code < 0 || !m_dispatch_input)
        return;
    if (down)
    {
        // The character the key types arrives as the next queued event.
        std::string character;
        SDL_Event next;
        // Only peeks, without removing the event: the text event is still handled later as
        // key_char, so the character arrives twice. It is found only when it is the very next
        // queued event.
        if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
            next.type == SDL_TEXTINPUT)
            character = next.text.text;
        Key_event key("key_down", this, key_code, character, m_alt, m_ctrl, m_shift, 0);
        dispatch_event(key);
    }
    else
    {
        // Only key_up carries key data, with the release bits set; key_down passes 0.
        Key_event key("key_up", this, key_code, std::string(), m_alt, m_ctrl, m_shift,
                      key_data_from_scancode(event.keysym.scancode, true));
        dispatch_event(key);
    }
}

void GL_Render_context::handle_text(const SDL_TextInputEvent& event)
{
    if (!m_dispatch_input)
        return;
    // One key_char per code point, with that code point as the key code and its UTF-8 bytes as the
    // character.
    for_each_character(event.text, [this](unsigned code, const std::string& character) {
        Key_event key("key_char", this, int(code), character, m_alt, m_ctrl, m_shift, 0);
        dispatch_event(key);
    });
}

void GL_Render_context::handle_mouse_motion(const SDL_MouseMotionEvent& event)
{
    if (m_dispatch_input)
    {
        // On the first motion after entering, mouse_move is dispatched before mouse_enter.
        Mouse_event move("mouse_move", this, Mouse_event::NO_BUTTON_PRESSED, event.x, event.y, 0.0f, m_alt, m_ctrl,
                         m_shift, false);
        dispatch_event(move);
    }
    if (!m_mouse_inside)
    {
        if (m_dispatch_input)
        {
            Mouse_event enter("mouse_enter", this, Mouse_event::NO_BUTTON_PRESSED, event.x, event.y, 0.0f, m_alt,
                              m_ctrl, m_shift, false);
            dispatch_event(enter);
        }
        m_mouse_inside = true;
    }
}

void GL_Render_context::handle_mouse_button(const SDL_MouseButtonEvent& event)
{
    const int button = button_code(event.button);
    if (button == Mouse_event::NO_BUTTON_PRESSED || !m_dispatch_input)
        return;
    // One flag per button, stored at button - 1, remembered from the press so that the release can
    // report it.
    bool& double_click = m_double_click[button - 1];
    // Clicks of 2 and 4 are double clicks, while 1 and 3 are not.
    if (event.type == SDL_MOUSEBUTTONDOWN)
    {
        // Every second click of a series is a double click.
        double_click = event.clicks >= 2 && event.clicks % 2 == 0;
        Mouse_event down("button_down", this, button, event.x, event.y, 0.0f, m_alt, m_ctrl, m_shift, double_click);
        dispatch_event(down);
    }
    else
    {
        // The release repeats its press's flag and then clears it.
        Mouse_event up("button_up", this, button, event.x, event.y, 0.0f, m_alt, m_ctrl, m_shift, double_click);
        double_click = false;
        dispatch_event(up);
    }
}

void GL_Render_context::handle_mouse_wheel(const SDL_MouseWheelEvent& event)
{
    if (!m_dispatch_input)
        return;
    // preciseY can be fractional. A flipped direction is negated, so the sign always means the
    // same physical direction.
    float notches = event.preciseY;
    if (event.direction == SDL_MOUSEWHEEL_FLIPPED)
        notches = -notches;
    Mouse_event wheel("mouse_wheel", this, Mouse_event::NO_BUTTON_PRESSED, event.mouseX, event.mouseY, notches, m_alt,
                      m_ctrl, m_shift, false);
    dispatch_event(wheel);
}
