/*
 * Tests how the window manager routes engine input to windows: click counting, fallback to the
 * desktop or to a modal window's event target, event-transparent windows, keyboard focus, hover,
 * wheel scrolling, popup rollup capture, and releasing the whole interface. The Window_routing
 * fixture replaces the manager's clock with test_clock, so a test sets the time simply by
 * assigning s_now. It also registers m_desktop on the desktop for five input types, so any input
 * no window took is recorded. Input enters through the Ui_test helpers on the render context, and
 * each window made with make_window reports what it received through its Recording_client.
 */
#include "ui_test_support.h"

#include "manager/desktop.h"

#include <algorithm>
#include <functional>

using namespace ui_test;

namespace {

// Fake time in seconds, returned by test_clock. It is a namespace global and keeps its value from
// one test to the next.
double s_now = 0.0;
double test_clock()
{
    return s_now;
}

// Counts the engine events of some types that reach a target.
class Counting_listener : public Event_listener
{
public:
    // Stores each event's type in arrival order, so tests can compare sequences and sizes.
    void handle_event(Event& event) override { types.push_back(event.get_type()); }
    std::vector<std::string> types;
};

// Counts rollup calls and runs an optional action inside each one, which lets a test close the
// popup from within the rollup.
class Popup_listener : public Rollup_listener
{
public:
    explicit Popup_listener(std::function<void()> on_rollup) : m_on_rollup(std::move(on_rollup)) {}
    void rollup() override
    {
        ++rollups;
        if (m_on_rollup)
            m_on_rollup();
    }
    int rollups = 0;

private:
    std::function<void()> m_on_rollup;
};

class Window_routing : public Ui_test
{
protected:
    // The base SetUp runs first because manager() needs the interface the hub starts.
    void SetUp() override
    {
        Ui_test::SetUp();
        manager()->set_clock(test_clock);
        for (const char* type : {"button_down", "button_up", "key_down", "key_char", "mouse_wheel"})
            manager()->get_desktop()->add_event_listener(type, &m_desktop);
    }

    // Skipped when the interface is no longer running or has no manager, since a test may release
    // it.
    void TearDown() override
    {
        if (Xul_embed::is_initialized() && manager())
            for (const char* type : {"button_down", "button_up", "key_down", "key_char", "mouse_wheel"})
                manager()->get_desktop()->remove_event_listener(type, &m_desktop);
        Ui_test::TearDown();
    }

    Counting_listener m_desktop;
};

} // namespace

TEST_F(Window_routing, presses_count_clicks_within_time_and_distance)
{
    Recording_client* client = nullptr;
    make_window(0, 0, 200, 200, &client);
    struct Press
    {
        double time;
        int x, y, button;
        int count;
    };
    // 0.5 s and 4 x 4 pixels make a series; another button, a late press or
    // one too far starts again.
    const Press presses[] = {
        {10.0, 50, 50, Mouse_event::MOUSE_LEFT, 1},  {10.2, 50, 50, Mouse_event::MOUSE_LEFT, 2},
        {10.3, 50, 50, Mouse_event::MOUSE_RIGHT, 1}, {10.4, 50, 50, Mouse_event::MOUSE_RIGHT, 2},
        {11.0, 50, 50, Mouse_event::MOUSE_RIGHT, 1}, {11.1, 53, 47, Mouse_event::MOUSE_RIGHT, 2},
        {11.2, 57, 47, Mouse_event::MOUSE_RIGHT, 1}, {11.3, 57, 47, Mouse_event::MOUSE_MIDDLE, 1},
    };
    // Traced: left presses at 10.0 and 10.2 give 1 then 2. A right press at 10.3 starts a new
    // series, and its repeat at 10.4 gives 2. The press at 11.0 comes 0.6 s later and restarts at
    // 1. At 11.1 the pointer is 3 pixels off on each axis, which still gives 2. At 11.2 it moved
    // to 57,47, too far, so the count restarts, and the middle button also starts at 1.
    for (const Press& press : presses)
    {
        // The clock is set before dispatch so that the manager stamps this press with the new
        // time.
        s_now = press.time;
        mouse("button_down", press.x, press.y, press.button);
        EXPECT_EQ(client->last.message, WIDGET_BUTTON_DOWN);
        EXPECT_EQ(client->last.click_count, press.count) << "press at " << press.time;
    }
    // Engine buttons 1, 2, 3 are left (0), right (2) and middle (1).
    mouse("button_up", 57, 47, Mouse_event::MOUSE_MIDDLE);
    // A release is delivered as a button-up with the button mapped to its widget constant.
    EXPECT_EQ(client->last.message, WIDGET_BUTTON_UP);
    EXPECT_EQ(client->last.button, WIDGET_BUTTON_MIDDLE);
    mouse("button_up", 57, 47, Mouse_event::MOUSE_RIGHT);
    EXPECT_EQ(client->last.button, WIDGET_BUTTON_RIGHT);
}

// With no window under the point, both halves of a click reach the desktop listener.
TEST_F(Window_routing, unclaimed_input_goes_to_the_desktop_or_the_modal_window)
{
    Recording_client* below = nullptr;
    Recording_client* modal_client = nullptr;
    make_window(0, 0, 100, 100, &below);
    click(300, 200);
    EXPECT_EQ(m_desktop.types, (std::vector<std::string>{"button_down", "button_up"}));
    m_desktop.types.clear();

    Ui_window* modal = make_window(150, 0, 50, 50, &modal_client);
    ASSERT_TRUE(manager()->set_window_modal(modal, true));
    Counting_listener modal_target;
    manager()->get_modal_event_target(modal)->add_event_listener("button_down", &modal_target);
    below->paints = 0;
    // Snapshot of the lower window's last message, so the check below can show that no later press
    // reached it.
    const int below_events = static_cast<int>(below->last.message);
    // While the modal window is shown, presses on empty space and on the window below both go to
    // the modal's event target instead of the desktop or that window.
    mouse("button_down", 300, 200);
    mouse("button_down", 50, 50);
    EXPECT_TRUE(m_desktop.types.empty());
    EXPECT_EQ(modal_target.types.size(), 2u);
    EXPECT_EQ(static_cast<int>(below->last.message), below_events);
    // A press inside the modal window, which starts at x 150, arrives in window coordinates: 160 -
    // 150 = 10.
    mouse("button_down", 160, 10);
    EXPECT_EQ(modal_client->last.message, WIDGET_BUTTON_DOWN);
    EXPECT_EQ(modal_client->last.x, 10);
    manager()->get_modal_event_target(modal)->remove_event_listener("button_down", &modal_target);

    // A hidden modal window neither takes input nor holds it.
    modal->show(false);
    mouse("button_down", 50, 50);
    EXPECT_EQ(below->last.message, WIDGET_BUTTON_DOWN);
    mouse("button_down", 300, 200);
    // The desktop list was cleared above and nothing reached it while the modal was up, so this
    // press is its only entry.
    EXPECT_EQ(m_desktop.types, (std::vector<std::string>{"button_down"}));
}

// The transparent window lies exactly over the lower one, yet the press at 20,20 reaches the lower
// one.
TEST_F(Window_routing, event_transparent_windows_let_input_through_and_cannot_be_modal)
{
    Recording_client* below = nullptr;
    Recording_client* over = nullptr;
    make_window(0, 0, 100, 100, &below);
    Ui_window* transparent = make_window(0, 0, 100, 100, &over);
    ASSERT_TRUE(manager()->set_window_event_transparent(transparent, true));
    mouse("button_down", 20, 20);
    EXPECT_EQ(below->last.message, WIDGET_BUTTON_DOWN);
    EXPECT_NE(over->last.message, WIDGET_BUTTON_DOWN);

    // Modal and event-transparent exclude each other: refused, unchanged.
    EXPECT_FALSE(manager()->set_window_modal(transparent, true));
    EXPECT_FALSE(transparent->m_modal);
    Ui_window* modal = make_window(200, 0, 50, 50);
    ASSERT_TRUE(manager()->set_window_modal(modal, true));
    EXPECT_FALSE(manager()->set_window_event_transparent(modal, true));
    EXPECT_FALSE(modal->m_event_transparent);
    modal->destroy();
    // Once the window is destroyed, clearing its modal state is refused and it has no modal event
    // target.
    EXPECT_FALSE(manager()->set_window_modal(modal, false));
    EXPECT_EQ(manager()->get_modal_event_target(modal), nullptr);
}

// Before any click no window has focus, so the first key goes to the desktop.
TEST_F(Window_routing, keys_go_to_the_focused_window_else_the_desktop)
{
    Recording_client* client = nullptr;
    Ui_window* window = make_window(0, 0, 100, 100, &client);
    std::vector<int>& messages = client->messages;
    key("key_down", vk_A, "a");
    EXPECT_EQ(m_desktop.types, (std::vector<std::string>{"key_down"}));

    mouse("button_down", 10, 10);
    EXPECT_EQ(manager()->get_focused(), window);
    messages.clear();
    // A key that types nothing gives key down and a key press of its code.
    key("key_down", vk_LEFT);
    EXPECT_EQ(messages, (std::vector<int>{WIDGET_KEY_DOWN, WIDGET_KEY_PRESS}));
    EXPECT_EQ(client->last.key_code, vk_LEFT);
    messages.clear();
    key("key_down", vk_A, "a");
    key("key_char", 'a', "a");
    // A key_down that carries a character gives only WIDGET_KEY_DOWN; the following key_char gives
    // the WIDGET_KEY_PRESS with the character code.
    EXPECT_EQ(messages, (std::vector<int>{WIDGET_KEY_DOWN, WIDGET_KEY_PRESS}));
    EXPECT_EQ(client->last.char_code, uint32_t('a'));
    // A character beyond U+FFFF arrives whole.
    key("key_char", 0x1F600, "\xF0\x9F\x98\x80");
    EXPECT_EQ(client->last.char_code, 0x1F600u);
    // A carriage return arrives as a press with key code 13 and character code 0.
    key("key_char", 13, "\r");
    EXPECT_EQ(client->last.char_code, 0u);
    EXPECT_EQ(client->last.key_code, 13);
    // Only the first key_down, sent before any window had focus, reached the desktop.
    EXPECT_EQ(m_desktop.types.size(), 1u);
}

// A press on an unfocused window gives enter, focus, activate and then the button message. Moving
// to another window gives the old one exit, deactivate and lost focus, in that order.
TEST_F(Window_routing, focus_moves_with_messages_and_a_modal_window_holds_it)
{
    Recording_client *first_client = nullptr, *second_client = nullptr;
    Ui_window* first = make_window(0, 0, 50, 50, &first_client);
    Ui_window* second = make_window(60, 0, 50, 50, &second_client);
    std::vector<int>& first_messages = first_client->messages;
    std::vector<int>& second_messages = second_client->messages;
    first_messages.clear();
    second_messages.clear();
    mouse("button_down", 10, 10);
    EXPECT_EQ(first_messages,
              (std::vector<int>{WIDGET_MOUSE_ENTER, WIDGET_GOT_FOCUS, WIDGET_ACTIVATE, WIDGET_BUTTON_DOWN}));
    first_messages.clear();
    mouse("button_down", 70, 10);
    EXPECT_EQ(first_messages, (std::vector<int>{WIDGET_MOUSE_EXIT, WIDGET_DEACTIVATE, WIDGET_LOST_FOCUS}));
    EXPECT_EQ(second_messages,
              (std::vector<int>{WIDGET_MOUSE_ENTER, WIDGET_GOT_FOCUS, WIDGET_ACTIVATE, WIDGET_BUTTON_DOWN}));

    // Focused and modal: windows below it cannot take the focus; one
    // opened above it (a dialog of the dialog) can.
    ASSERT_TRUE(manager()->set_window_modal(second, true));
    // Neither change_focus nor set_focus on a window below the focused modal window moves the
    // focus.
    manager()->change_focus(first);
    first->set_focus();
    EXPECT_EQ(manager()->get_focused(), second);
    Ui_window* above = make_window(60, 60, 50, 50);
    mouse("button_down", 70, 70);
    EXPECT_EQ(manager()->get_focused(), above);
    // Closing the focused window leaves no window focused.
    above->destroy();
    EXPECT_EQ(manager()->get_focused(), nullptr);
    // Destroying the modal window leaves the focus empty as well.
    second->destroy();
    EXPECT_EQ(manager()->get_focused(), nullptr);
}

// The leave event's coordinates lie far outside every window. Each window sees its enter before
// the move that caused it, and its exit when the pointer leaves.
TEST_F(Window_routing, hover_follows_the_pointer_and_leaves_with_it)
{
    Recording_client *a = nullptr, *b = nullptr;
    make_window(0, 0, 50, 50, &a);
    make_window(60, 0, 50, 50, &b);
    std::vector<int>& a_messages = a->messages;
    std::vector<int>& b_messages = b->messages;
    a_messages.clear();
    b_messages.clear();
    mouse("mouse_move", 10, 10);
    mouse("mouse_move", 70, 10);
    mouse("mouse_leave", -10000, -10000);
    EXPECT_EQ(a_messages, (std::vector<int>{WIDGET_MOUSE_ENTER, WIDGET_MOUSE_MOVE, WIDGET_MOUSE_EXIT}));
    EXPECT_EQ(b_messages, (std::vector<int>{WIDGET_MOUSE_ENTER, WIDGET_MOUSE_MOVE, WIDGET_MOUSE_EXIT}));
    EXPECT_EQ(manager()->get_hovered(), nullptr);
}

// Each notch scrolls three lines in the opposite direction: +1 gives -3 and -2 gives 6. Wheel
// input over no window reaches the desktop.
TEST_F(Window_routing, wheel_notches_scroll_three_lines_the_other_way)
{
    Recording_client* client = nullptr;
    make_window(0, 0, 100, 100, &client);
    mouse("mouse_wheel", 10, 10, Mouse_event::NO_BUTTON_PRESSED, 1.0f);
    EXPECT_EQ(client->last.message, WIDGET_SCROLL);
    EXPECT_EQ(client->last.delta, -3);
    mouse("mouse_wheel", 10, 10, Mouse_event::NO_BUTTON_PRESSED, -2.0f);
    EXPECT_EQ(client->last.delta, 6);
    mouse("mouse_wheel", 200, 200, Mouse_event::NO_BUTTON_PRESSED, 1.0f);
    EXPECT_EQ(m_desktop.types, (std::vector<std::string>{"mouse_wheel"}));
}

// The press at 20,20 lands inside the popup, which covers 10 to 40, so it triggers no rollup. The
// press at 80,80 is outside: the listener destroys the popup, and the window below never receives
// that press.
TEST_F(Window_routing, a_press_outside_a_popup_rolls_it_up_and_is_consumed)
{
    Recording_client* below = nullptr;
    make_window(0, 0, 100, 100, &below);
    Ui_window* popup = make_window(10, 10, 30, 30, nullptr, Ui_window::POPUP);
    Popup_listener listener([&] { popup->destroy(); });
    popup->capture_rollup_events(&listener, true, true);
    mouse("button_down", 20, 20);
    EXPECT_EQ(listener.rollups, 0);
    mouse("button_down", 80, 80);
    EXPECT_EQ(listener.rollups, 1);
    EXPECT_TRUE(popup->is_destroyed());
    EXPECT_NE(below->last.message, WIDGET_BUTTON_DOWN);
    // The capture ended with its window: the next press is delivered.
    mouse("button_down", 80, 80);
    EXPECT_EQ(listener.rollups, 1);
    EXPECT_EQ(below->last.message, WIDGET_BUTTON_DOWN);
}

// Destroying the popup ends its capture before the listener is deleted, so the later press reaches
// the desktop and not the freed listener.
TEST_F(Window_routing, closing_a_capturing_popup_ends_its_capture)
{
    Ui_window* popup = make_window(10, 10, 30, 30, nullptr, Ui_window::POPUP);
    auto listener = std::make_unique<Popup_listener>(nullptr);
    popup->capture_rollup_events(listener.get(), true, false);
    popup->destroy();
    listener.reset();
    mouse("button_down", 200, 200);
    EXPECT_EQ(m_desktop.types, (std::vector<std::string>{"button_down"}));
}

// Starting a capture on the second popup rolls up the first popup's listener once. Passing false
// to the second call then ends the capture, so a press outside brings no rollup.
TEST_F(Window_routing, a_new_capture_rolls_up_the_previous_one)
{
    Ui_window* first = make_window(10, 10, 30, 30, nullptr, Ui_window::POPUP);
    Ui_window* second = make_window(50, 10, 30, 30, nullptr, Ui_window::POPUP);
    Popup_listener a(nullptr), b(nullptr);
    first->capture_rollup_events(&a, true, false);
    second->capture_rollup_events(&b, true, false);
    EXPECT_EQ(a.rollups, 1);
    EXPECT_EQ(b.rollups, 0);
    second->capture_rollup_events(&b, false, false);
    mouse("button_down", 200, 200);
    EXPECT_EQ(b.rollups, 0);
}

// Releasing the interface sends every open window a close message and ends with a destroy message,
// then drops the manager. The click afterwards reaches no window. init succeeds once and returns
// false while the interface is already running.
TEST_F(Window_routing, releasing_the_interface_closes_every_window)
{
    Recording_client* client = nullptr;
    Ui_window* window = make_window(0, 0, 50, 50, &client);
    const std::vector<int>& messages = client->messages;
    Xul_embed::get_instance()->release();
    EXPECT_TRUE(window->is_destroyed());
    EXPECT_EQ(messages.back(), WIDGET_DESTROY);
    EXPECT_NE(std::find(messages.begin(), messages.end(), WIDGET_CLOSE), messages.end());
    EXPECT_EQ(Xul_embed::get_instance()->get_window_manager(), nullptr);
    EXPECT_FALSE(Xul_embed::is_initialized());
    // Input now goes nowhere; starting again works.
    click(10, 10);
    EXPECT_TRUE(Xul_embed::get_instance()->init());
    EXPECT_FALSE(Xul_embed::get_instance()->init());
}
