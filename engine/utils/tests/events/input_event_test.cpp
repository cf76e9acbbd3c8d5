/*
 * Checks that key and mouse events keep the fields they are built with, and that a constructor
 * given a type outside its accepted set logs a failed assertion through Log_capture. For keys, it
 * also leaves a refusal for take_refusal. Key names come from a global lookup that a test installs
 * and then resets to nullptr, so later tests start without it. Mouse positions are clamped only
 * while a Render_size_installed guard has a Fixed_render_size in place; without one they pass
 * through unchanged.
 */
#include "events/key_event.h"
#include "events/mouse_event.h"

#include "core/assertion.h"
#include "log_capture.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Reports a fixed 1024 by 768 render size, from which the clamping cases below take their limits
// of 1023 and 767.
class Fixed_render_size : public Mouse_event::Render_size_source
{
public:
    void get_render_size(long& width, long& height) const override
    {
        width = 1024;
        height = 768;
    }
};

// Installs a render size for the life of the object.
class Render_size_installed
{
public:
    // The source is a static setting, so the destructor puts back nullptr; otherwise later tests
    // would clamp against a member that no longer exists.
    Render_size_installed() { Mouse_event::set_render_size_source(&m_size); }
    ~Render_size_installed() { Mouse_event::set_render_size_source(nullptr); }

private:
    Fixed_render_size m_size;
};

// Reads bits 16 to 23 of the key data: 0x010001 >> 16 is 0x01 and gives "Esc", 0x1E gives "A", and
// any other byte gives an empty name.
std::string names_for_scan_codes(unsigned int key_data)
{
    switch ((key_data >> 16) & 0xFF)
    {
    case 0x01: return "Esc";
    case 0x1E: return "A";
    default: return "";
    }
}

} // namespace

TEST(Key_event, carries_its_fields)
{
    Event_target window;
    for (const char* type : {"key_down", "key_up", "key_char"})
    {
        // A fresh capture on each pass, so an empty message list shows that this type raised no
        // assertion.
        Log_capture capture;
        const Key_event event(type, &window, vk_A, "\xC3\xA4", true, false, true, 0x1E0001);
        EXPECT_EQ(event.get_type(), type);
        EXPECT_EQ(event.get_target(), &window);
        EXPECT_EQ(event.get_key_code(), 65);
        EXPECT_EQ(event.get_char(), "\xC3\xA4");
        EXPECT_TRUE(event.is_alt());
        EXPECT_FALSE(event.is_ctrl());
        EXPECT_TRUE(event.is_shift());
        EXPECT_EQ(event.get_key_data(), 0x1E0001u);
        EXPECT_EQ(capture.messages(), std::vector<std::string>());
    }
}

TEST(Key_event, other_types_are_logged_and_refused)
{
    Log_capture capture;
    // Drops any refusal left by earlier code, so take_refusal below sees only this constructor's.
    clear_refusal();
    const Key_event event("button_down", nullptr, vk_A, "", false, false, false);
    const std::string text = "Assertion failed! (type==\"key_down\" || type==\"key_up\" || type==\"key_char\").";
    EXPECT_EQ(capture.messages(), std::vector<std::string>{text});
    std::string refusal;
    EXPECT_TRUE(take_refusal(refusal));
    EXPECT_EQ(refusal, text);
}

TEST(Key_event, key_names_come_from_the_installed_lookup)
{
    const Key_event escape("key_up", nullptr, vk_ESCAPE, "", false, false, false, 0x010001);
    const Key_event unnamed("key_up", nullptr, vk_F1, "", false, false, false, 0);
    EXPECT_EQ(escape.get_key_name(), "UNKNOWN KEY");

    Key_event::set_key_name_lookup(names_for_scan_codes);
    EXPECT_EQ(escape.get_key_name(), "Esc");
    // Key data 0 has byte 0x00, so the lookup returns an empty name and get_key_name falls back to
    // "UNKNOWN KEY", as if no lookup were set.
    EXPECT_EQ(unnamed.get_key_name(), "UNKNOWN KEY");
    Key_event::set_key_name_lookup(nullptr);
    EXPECT_EQ(escape.get_key_name(), "UNKNOWN KEY");
}

TEST(Key_event, key_code_runs_have_the_script_values)
{
    const struct
    {
        int code;
        int value;
    } cases[] = {
        {vk_ILLEGAL, -1}, {vk_0, 48},        {vk_9, 57},        {vk_A, 65},       {vk_Z, 90},
        {vk_NUMPAD0, 96}, {vk_NUMPAD9, 105}, {vk_MULTIPLY, 106}, {vk_F1, 112},    {vk_F12, 123},
        {vk_NUMLOCK, 144}, {vk_RMENU, 165},  {vk_OEM_PERIOD, 190},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.code, c.value);
}

// Only the upper edge is clamped, to one less than the render size: 1024 and 5000 become 1023, 768
// becomes 767, while -10000 and 0 pass unchanged.
TEST(Mouse_event, positions_are_clamped_to_the_render_size)
{
    Render_size_installed size;
    const struct
    {
        long x, y;
        long expected_x, expected_y;
    } cases[] = {
        {1024, 768, 1023, 767},
        {5000, 10, 1023, 10},
        {1023, 767, 1023, 767},
        {-10000, -10000, -10000, -10000},
        {0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        // The arguments after the target are button, x, y and wheel delta, then the alt, ctrl,
        // shift and double-click flags, as the getters in the next test confirm.
        const Mouse_event event("mouse_move", nullptr, Mouse_event::NO_BUTTON_PRESSED, c.x, c.y, 0.0f, false,
                                false, false, false);
        EXPECT_EQ(event.get_x(), c.expected_x) << c.x;
        EXPECT_EQ(event.get_y(), c.expected_y) << c.y;
    }
}

TEST(Mouse_event, without_a_render_size_positions_stay_and_fields_carry_over)
{
    Event_target window;
    // No guard is in scope, so x = 5000 is kept even though it lies past the render size used
    // above.
    const Mouse_event event("button_down", &window, Mouse_event::MOUSE_RIGHT, 5000, -3, 1.5f, false, true, false,
                            true);
    EXPECT_EQ(event.get_target(), &window);
    EXPECT_EQ(event.get_button_code(), 2);
    EXPECT_EQ(event.get_x(), 5000);
    EXPECT_EQ(event.get_y(), -3);
    EXPECT_EQ(event.get_wheel_delta(), 1.5f);
    EXPECT_FALSE(event.is_alt());
    EXPECT_TRUE(event.is_ctrl());
    EXPECT_FALSE(event.is_shift());
    EXPECT_TRUE(event.is_double_click());
    EXPECT_EQ(Mouse_event::NO_BUTTON_PRESSED, -1);
    EXPECT_EQ(Mouse_event::MOUSE_LEFT, 1);
    EXPECT_EQ(Mouse_event::MOUSE_MIDDLE, 3);
}

TEST(Mouse_event, other_types_are_logged_and_refused)
{
    for (const char* type : {"button_down", "button_up", "mouse_move", "mouse_wheel", "mouse_leave", "mouse_enter"})
    {
        Log_capture capture;
        // Each temporary is built and destroyed at once; only the log it leaves is checked.
        Mouse_event(type, nullptr, -1, 0, 0, 0.0f, false, false, false, false);
        EXPECT_EQ(capture.messages(), std::vector<std::string>()) << type;
    }
    Log_capture capture;
    Mouse_event("key_down", nullptr, -1, 0, 0, 0.0f, false, false, false, false);
    EXPECT_EQ(capture.messages(),
              std::vector<std::string>{"Assertion failed! (type==\"button_down\" || type==\"button_up\" || "
                                       "type==\"mouse_move\" || type==\"mouse_wheel\" || type==\"mouse_leave\" || "
                                       "type==\"mouse_enter\")."});
}
