#pragma once

#include "events/event.h"

#include <string>

// Key codes of key events: the virtual-key numbering that the game's scripts
// use (letters and digits are their upper-case ASCII codes).
enum Key_code : int
{
    vk_ILLEGAL = -1,
    vk_BACK = 8,
    vk_TAB = 9,
    vk_RETURN = 13,
    vk_SHIFT = 16,
    vk_CONTROL = 17,
    vk_MENU = 18,
    vk_PAUSE = 19,
    vk_ESCAPE = 27,
    vk_SPACE = 32,
    vk_PAGE_UP = 33,
    vk_PAGE_DOWN = 34,
    vk_END = 35,
    vk_HOME = 36,
    vk_LEFT = 37,
    vk_UP = 38,
    vk_RIGHT = 39,
    vk_DOWN = 40,
    vk_PRINT = 42,
    vk_SNAPSHOT = 44,
    vk_INSERT = 45,
    vk_DELETE = 46,
    vk_0 = 48, vk_1, vk_2, vk_3, vk_4, vk_5, vk_6, vk_7, vk_8, vk_9,
    vk_A = 65, vk_B, vk_C, vk_D, vk_E, vk_F, vk_G, vk_H, vk_I, vk_J, vk_K, vk_L, vk_M,
    vk_N, vk_O, vk_P, vk_Q, vk_R, vk_S, vk_T, vk_U, vk_V, vk_W, vk_X, vk_Y, vk_Z,
    vk_LWIN = 91,
    vk_RWIN = 92,
    vk_NUMPAD0 = 96, vk_NUMPAD1, vk_NUMPAD2, vk_NUMPAD3, vk_NUMPAD4,
    vk_NUMPAD5, vk_NUMPAD6, vk_NUMPAD7, vk_NUMPAD8, vk_NUMPAD9,
    vk_MULTIPLY = 106,
    vk_ADD = 107,
    vk_SUBTRACT = 109,
    vk_DECIMAL = 110,
    vk_DIVIDE = 111,
    vk_F1 = 112, vk_F2, vk_F3, vk_F4, vk_F5, vk_F6, vk_F7, vk_F8, vk_F9, vk_F10, vk_F11, vk_F12,
    vk_NUMLOCK = 144,
    vk_SCROLL = 145,
    vk_LSHIFT = 160,
    vk_RSHIFT = 161,
    vk_LCONTROL = 162,
    vk_RCONTROL = 163,
    vk_LMENU = 164,
    vk_RMENU = 165,
    vk_OEM_PLUS = 187,
    vk_OEM_COMMA = 188,
    vk_OEM_MINUS = 189,
    vk_OEM_PERIOD = 190,
};

// "key_down", "key_up" or "key_char". The key data identifies the physical
// key for get_key_name; the window layer decides its encoding and supplies
// the matching name lookup.
class Key_event : public Event
{
public:
    // Gives the display name of the key that `key_data` describes, or an
    // empty string when it has none.
    using Key_name_lookup = std::string (*)(unsigned int key_data);

    // Any other type is logged and refused (the refusal is left for the
    // script layer to raise); the event keeps the type it was given.
    Key_event(const std::string& type, Event_target* target, int key_code, const std::string& character, bool alt,
              bool ctrl, bool shift, unsigned int key_data = 0);

    int get_key_code() const { return m_key_code; }
    // The typed character in UTF-8; empty when the key typed none.
    const std::string& get_char() const { return m_char; }
    bool is_alt() const { return m_alt; }
    bool is_ctrl() const { return m_ctrl; }
    bool is_shift() const { return m_shift; }
    unsigned int get_key_data() const { return m_key_data; }
    // The platform's name of the key, "UNKNOWN KEY" when it has none.
    std::string get_key_name() const;

    // Installed by the window layer; null removes it.
    static void set_key_name_lookup(Key_name_lookup lookup);

private:
    int m_key_code;
    std::string m_char;
    bool m_alt;
    bool m_ctrl;
    bool m_shift;
    unsigned int m_key_data;
};
