#pragma once

#include <cstdlib>
#include <cstring>

// Whether a player looks at a window system. Header-only, so that the
// launcher and the crash helper, which never load the engine, share it.
// Off-screen and dummy drivers have no one to show a box to.
inline bool has_display()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
        return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}
