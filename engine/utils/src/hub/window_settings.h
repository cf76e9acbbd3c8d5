#pragma once

#include "device/display_mode.h"

class Config_file;

// The defaults of the window's settings, as the hub adds them to the
// settings it reads.
extern const char* const k_default_fullscreen;
extern const char* const k_default_width;
extern const char* const k_default_height;

// The largest window side the engine asks for.
constexpr int k_largest_window_side = 16384;

struct Window_settings
{
    bool fullscreen = true;
    int width = 1024;
    int height = 768;
};

// The window that the settings "graphics.fullscreen", "graphics.width" and
// "graphics.height" ask for. A value that cannot be used (a side that is no
// whole number from 1 to k_largest_window_side or exceeds the largest
// display mode, when one is known; a full-screen flag that is no boolean) is
// logged with its key (WARN) and replaced by its default, in the settings
// too, so that settings written later hold the default. Nothing else in the
// settings changes, and nothing is refused.
Window_settings read_window_settings(Config_file& settings, const Display_size& largest_mode);
