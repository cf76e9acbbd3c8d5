#pragma once

#include <SDL2/SDL_scancode.h>

#include <string>

// The virtual-key code of a physical key (left and right modifier keys
// distinct); -1 for keys without one.
int key_code_from_scancode(SDL_Scancode scancode);

// Key data as the engine's key events carry it: repeat count 1 in bits
// 0-15, the PC scan code in bits 16-23, the extended-key flag in bit 24 and,
// for a release, bits 30 and 31 set.
unsigned key_data_from_scancode(SDL_Scancode scancode, bool release);

// The keyboard layout's name of the key that `key_data` describes; empty
// when it has none.
std::string key_name_from_key_data(unsigned key_data);
