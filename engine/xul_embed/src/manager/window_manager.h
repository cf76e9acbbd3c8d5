#pragma once

#include "events/event.h"
#include "manager/click_counter.h"

#include <memory>
#include <vector>

class Desktop;
class Key_event;
class Mouse_event;
class Rollup_listener;
class Ui_window;

// Connects the engine's input to the user interface's windows. It keeps
// every window (in creation order, later ones above), listens to the render
// context's mouse and key events and to the game hub's "idle", hit-tests the
// pointer, tracks the hovered and the focused window, counts clicks, serves
// popups' roll-up capture and turns engine events into window events. Input
// no window takes goes to the Desktop, or, while a modal window is open, to
// that window's modal event target. On every idle the windows lay out what
// changed and paint. Main thread only.
//
// Hidden windows neither take input nor block it (a hidden modal window
// does not hold the input), and a modal window cannot be event-transparent.
class Window_manager : public Event_listener
{
public:
    static constexpr double k_double_click_time = 0.5;
    static constexpr int k_double_click_width = 4;
    static constexpr int k_double_click_height = 4;

    // Creates the Desktop. The interface's window manager (`serves`, made
    // by Xul_embed) becomes the current one: windows register with it, and
    // it listens to the hub and its render context when they exist (else at
    // attach). Others (made by scripts) stay inert.
    explicit Window_manager(bool serves = false);
    // Closes every window still open (close message, then destroy), stops
    // listening and deletes the Desktop.
    ~Window_manager() override;

    Window_manager(const Window_manager&) = delete;
    Window_manager& operator=(const Window_manager&) = delete;

    // The window manager windows register with; null without one.
    static Window_manager* get_current();
    // Starts listening to the hub and its render context if not yet done.
    void attach();

    void register_window(Ui_window* window);
    // Also ends focus, hover and roll-up capture on the window.
    void unregister_window(Ui_window* window);
    const std::vector<Ui_window*>& get_windows() const { return m_windows; }

    void handle_event(Event& event) override;

    Desktop* get_desktop() const { return m_desktop.get(); }
    // Refused (false, logged, unchanged) for a closed window, and for modal
    // on an event-transparent window or the reverse.
    bool set_window_modal(Ui_window* window, bool modal);
    bool set_window_event_transparent(Ui_window* window, bool transparent);
    // Null (logged) for a closed window.
    Event_target* get_modal_event_target(Ui_window* window);

    // A popup's capture: with `capture` an earlier listener rolls up first,
    // then presses outside `window` roll the listener up (and, with
    // `consume`, are not delivered). Without `capture` the listener is
    // forgotten.
    void capture_rollup(Ui_window* window, Rollup_listener* listener, bool capture, bool consume);

    // Focus without messages, unless a focused modal window holds it (only
    // windows opened above a modal one may take the focus from it).
    void set_focus(Ui_window* window);
    // Focus with messages (deactivate and lost focus to the old window, got
    // focus and activate to the new one), under the same rule.
    void change_focus(Ui_window* window);
    Ui_window* get_focused() const { return m_focused; }
    Ui_window* get_hovered() const { return m_hovered; }

    // The window under (x, y) of the game window: the top-most visible one
    // that is not event-transparent, searched into its children; nothing
    // below a visible modal window. With a hit, (x, y) relative to it.
    Ui_window* hit_test(int x, int y, int* local_x = nullptr, int* local_y = nullptr) const;

    // Lets the windows lay out and paint, as on "idle".
    void paint_windows();

    // Where click times come from: the performance timer unless a test
    // sets another clock (null restores it).
    void set_clock(double (*clock)()) { m_clock = clock; }

private:
    void detach();
    void handle_mouse(Mouse_event& event);
    void handle_wheel(Mouse_event& event);
    void handle_key(Key_event& event);
    void send_to_unclaimed(Event& event);
    void set_hovered(Ui_window* window);
    bool outside_rollup_window(int x, int y) const;
    void send_mouse(Ui_window* window, int message, int button, int x, int y, int click_count, const Mouse_event& from);
    bool blocks_focus(const Ui_window* window) const;

    std::vector<Ui_window*> m_windows;
    std::unique_ptr<Desktop> m_desktop;
    Click_counter m_clicks;
    Ui_window* m_focused = nullptr;
    Ui_window* m_hovered = nullptr;
    Rollup_listener* m_rollup_listener = nullptr;
    bool m_consume_rollup = false;
    Ui_window* m_rollup_window = nullptr;
    bool m_attached_hub = false;
    bool m_attached_context = false;
    double (*m_clock)() = nullptr;
};
