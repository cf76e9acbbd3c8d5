// The user's settings text, as the game hub turns it into the window: the
// parsed settings, the window's settings with unusable values replaced, and
// the full-screen mode chosen for the size. Whatever the text, the window
// must come out within bounds, and the settings written back must give the
// same window again.

#include "config/config_file.h"
#include "device/display_mode.h"
#include "hub/window_settings.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every malformed line and replaced value is logged; the console copy
    // would only slow the search.
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<Display_size> modes = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1920, 1080}};
    // The first byte picks the display: none known, or the modes above.
    const Display_size largest = size > 0 && data[0] % 2 ? Display_size{1920, 1080} : Display_size{0, 0};

    Config_file settings;
    settings.read_buffer(std::string(reinterpret_cast<const char*>(data), size));
    const Window_settings window = read_window_settings(settings, largest);
    const int largest_width = largest.width ? largest.width : k_largest_window_side;
    const int largest_height = largest.height ? largest.height : k_largest_window_side;
    if (window.width < 1 || window.height < 1 ||
        (window.width > largest_width && settings.get_value("graphics.width") != k_default_width) ||
        (window.height > largest_height && settings.get_value("graphics.height") != k_default_height))
        __builtin_trap();
    if (window.fullscreen)
    {
        const Display_size mode = choose_display_mode(modes, window.width, window.height);
        if (mode.width <= 0 || mode.height <= 0)
            __builtin_trap();
    }

    Config_file written;
    written.read_buffer(settings.write_buffer());
    const Window_settings again = read_window_settings(written, largest);
    if (again.fullscreen != window.fullscreen || again.width != window.width || again.height != window.height)
        __builtin_trap();
    return 0;
}
