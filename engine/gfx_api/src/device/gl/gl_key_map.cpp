/*
 * Maps SDL scancodes to virtual key codes and to PC scan codes through one static table searched
 * linearly. It also maps packed key data back to the keyboard layout's key name. The render
 * context installs key_name_from_key_data as the key events' name lookup. Every lookup returns the
 * first matching table entry.
 */
#include "device/gl/gl_key_map.h"

#include <SDL2/SDL_keyboard.h>

namespace {

// One table row. The extended flag separates keys that share a scan code, such as left and right
// Ctrl.
struct Key
{
    SDL_Scancode scancode;
    int key_code;
    unsigned scan_code; // PC set 1
    bool extended;
};

// Order matters for reverse lookup. SDL_SCANCODE_BACKSLASH and SDL_SCANCODE_NONUSHASH share both
// codes, so their key data always names the backslash key. Keys that share a scan code but differ
// in the extended flag, such as Return and keypad Enter, stay distinct.
const Key k_keys[] = {
    {SDL_SCANCODE_A, 'A', 0x1e, false}, {SDL_SCANCODE_B, 'B', 0x30, false}, {SDL_SCANCODE_C, 'C', 0x2e, false},
    {SDL_SCANCODE_D, 'D', 0x20, false}, {SDL_SCANCODE_E, 'E', 0x12, false}, {SDL_SCANCODE_F, 'F', 0x21, false},
    {SDL_SCANCODE_G, 'G', 0x22, false}, {SDL_SCANCODE_H, 'H', 0x23, false}, {SDL_SCANCODE_I, 'I', 0x17, false},
    {SDL_SCANCODE_J, 'J', 0x24, false}, {SDL_SCANCODE_K, 'K', 0x25, false}, {SDL_SCANCODE_L, 'L', 0x26, false},
    {SDL_SCANCODE_M, 'M', 0x32, false}, {SDL_SCANCODE_N, 'N', 0x31, false}, {SDL_SCANCODE_O, 'O', 0x18, false},
    {SDL_SCANCODE_P, 'P', 0x19, false}, {SDL_SCANCODE_Q, 'Q', 0x10, false}, {SDL_SCANCODE_R, 'R', 0x13, false},
    {SDL_SCANCODE_S, 'S', 0x1f, false}, {SDL_SCANCODE_T, 'T', 0x14, false}, {SDL_SCANCODE_U, 'U', 0x16, false},
    {SDL_SCANCODE_V, 'V', 0x2f, false}, {SDL_SCANCODE_W, 'W', 0x11, false}, {SDL_SCANCODE_X, 'X', 0x2d, false},
    {SDL_SCANCODE_Y, 'Y', 0x15, false}, {SDL_SCANCODE_Z, 'Z', 0x2c, false},
    {SDL_SCANCODE_1, '1', 0x02, false}, {SDL_SCANCODE_2, '2', 0x03, false}, {SDL_SCANCODE_3, '3', 0x04, false},
    {SDL_SCANCODE_4, '4', 0x05, false}, {SDL_SCANCODE_5, '5', 0x06, false}, {SDL_SCANCODE_6, '6', 0x07, false},
    {SDL_SCANCODE_7, '7', 0x08, false}, {SDL_SCANCODE_8, '8', 0x09, false}, {SDL_SCANCODE_9, '9', 0x0a, false},
    {SDL_SCANCODE_0, '0', 0x0b, false},
    {SDL_SCANCODE_RETURN, 13, 0x1c, false},
    {SDL_SCANCODE_ESCAPE, 27, 0x01, false},
    {SDL_SCANCODE_BACKSPACE, 8, 0x0e, false},
    {SDL_SCANCODE_TAB, 9, 0x0f, false},
    {SDL_SCANCODE_SPACE, 32, 0x39, false},
    {SDL_SCANCODE_MINUS, 189, 0x0c, false},
    {SDL_SCANCODE_EQUALS, 187, 0x0d, false},
    {SDL_SCANCODE_LEFTBRACKET, 219, 0x1a, false},
    {SDL_SCANCODE_RIGHTBRACKET, 221, 0x1b, false},
    {SDL_SCANCODE_BACKSLASH, 220, 0x2b, false},
    {SDL_SCANCODE_NONUSHASH, 220, 0x2b, false},
    {SDL_SCANCODE_SEMICOLON, 186, 0x27, false},
    {SDL_SCANCODE_APOSTROPHE, 222, 0x28, false},
    {SDL_SCANCODE_GRAVE, 192, 0x29, false},
    {SDL_SCANCODE_COMMA, 188, 0x33, false},
    {SDL_SCANCODE_PERIOD, 190, 0x34, false},
    {SDL_SCANCODE_SLASH, 191, 0x35, false},
    {SDL_SCANCODE_NONUSBACKSLASH, 226, 0x56, false},
    {SDL_SCANCODE_CAPSLOCK, 20, 0x3a, false},
    {SDL_SCANCODE_F1, 112, 0x3b, false}, {SDL_SCANCODE_F2, 113, 0x3c, false}, {SDL_SCANCODE_F3, 114, 0x3d, false},
    {SDL_SCANCODE_F4, 115, 0x3e, false}, {SDL_SCANCODE_F5, 116, 0x3f, false}, {SDL_SCANCODE_F6, 117, 0x40, false},
    {SDL_SCANCODE_F7, 118, 0x41, false}, {SDL_SCANCODE_F8, 119, 0x42, false}, {SDL_SCANCODE_F9, 120, 0x43, false},
    {SDL_SCANCODE_F10, 121, 0x44, false}, {SDL_SCANCODE_F11, 122, 0x57, false}, {SDL_SCANCODE_F12, 123, 0x58, false},
    {SDL_SCANCODE_PRINTSCREEN, 44, 0x37, true},
    {SDL_SCANCODE_SCROLLLOCK, 145, 0x46, false},
    {SDL_SCANCODE_PAUSE, 19, 0x45, false},
    {SDL_SCANCODE_INSERT, 45, 0x52, true},
    {SDL_SCANCODE_HOME, 36, 0x47, true},
    {SDL_SCANCODE_PAGEUP, 33, 0x49, true},
    {SDL_SCANCODE_DELETE, 46, 0x53, true},
    {SDL_SCANCODE_END, 35, 0x4f, true},
    {SDL_SCANCODE_PAGEDOWN, 34, 0x51, true},
    {SDL_SCANCODE_RIGHT, 39, 0x4d, true},
    {SDL_SCANCODE_LEFT, 37, 0x4b, true},
    {SDL_SCANCODE_DOWN, 40, 0x50, true},
    {SDL_SCANCODE_UP, 38, 0x48, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, 144, 0x45, true},
    {SDL_SCANCODE_KP_DIVIDE, 111, 0x35, true},
    {SDL_SCANCODE_KP_MULTIPLY, 106, 0x37, false},
    {SDL_SCANCODE_KP_MINUS, 109, 0x4a, false},
    {SDL_SCANCODE_KP_PLUS, 107, 0x4e, false},
    {SDL_SCANCODE_KP_ENTER, 13, 0x1c, true},
    {SDL_SCANCODE_KP_1, 97, 0x4f, false}, {SDL_SCANCODE_KP_2, 98, 0x50, false}, {SDL_SCANCODE_KP_3, 99, 0x51, false},
    {SDL_SCANCODE_KP_4, 100, 0x4b, false}, {SDL_SCANCODE_KP_5, 101, 0x4c, false},
    {SDL_SCANCODE_KP_6, 102, 0x4d, false}, {SDL_SCANCODE_KP_7, 103, 0x47, false},
    {SDL_SCANCODE_KP_8, 104, 0x48, false}, {SDL_SCANCODE_KP_9, 105, 0x49, false},
    {SDL_SCANCODE_KP_0, 96, 0x52, false},
    {SDL_SCANCODE_KP_PERIOD, 110, 0x53, false},
    {SDL_SCANCODE_APPLICATION, 93, 0x5d, true},
    {SDL_SCANCODE_LCTRL, 162, 0x1d, false},
    {SDL_SCANCODE_LSHIFT, 160, 0x2a, false},
    {SDL_SCANCODE_LALT, 164, 0x38, false},
    {SDL_SCANCODE_LGUI, 91, 0x5b, true},
    {SDL_SCANCODE_RCTRL, 163, 0x1d, true},
    {SDL_SCANCODE_RSHIFT, 161, 0x36, false},
    {SDL_SCANCODE_RALT, 165, 0x38, true},
    {SDL_SCANCODE_RGUI, 92, 0x5c, true},
};

// Returns nullptr for scancodes the table does not list.
const Key* find(SDL_Scancode scancode)
{
    for (const Key& key : k_keys)
        if (key.scancode == scancode)
            return &key;
    return nullptr;
}

} // namespace

int key_code_from_scancode(SDL_Scancode scancode)
{
    const Key* key = find(scancode);
    return key ? key->key_code : -1;
}

unsigned key_data_from_scancode(SDL_Scancode scancode, bool release)
{
    const Key* key = find(scancode);
    // Repeat count 1 is always set. For example, the A key released gives 1 | 0x1e << 16 |
    // 0xC0000000 = 0xC01E0001. An unlisted key gets only the count and, on release, the release
    // bits.
    unsigned data = 1;
    if (key)
        data |= key->scan_code << 16 | (key->extended ? 1u << 24 : 0u);
    if (release)
        data |= 1u << 30 | 1u << 31;
    return data;
}

std::string key_name_from_key_data(unsigned key_data)
{
    // Only the scan code and the extended flag are compared; the count and release bits are
    // ignored.
    const unsigned scan_code = (key_data >> 16) & 0xff;
    const bool extended = key_data & (1u << 24);
    for (const Key& key : k_keys)
        if (key.scan_code == scan_code && key.extended == extended)
        {
            // The name follows the current layout through the keycode. It falls back to the
            // scancode's name when SDL gives an empty name, and to "" if both are null.
            const char* name = SDL_GetKeyName(SDL_GetKeyFromScancode(key.scancode));
            if (!name || !*name)
                name = SDL_GetScancodeName(key.scancode);
            return name ? name : "";
        }
    return std::string();
}
