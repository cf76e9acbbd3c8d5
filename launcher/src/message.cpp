/*
 * Writes to standard error and flushes before any box, so the console has the message while the
 * box waits for the player.
 */
#include "message.h"

#include "core/display_presence.h"

#include <SDL2/SDL.h>

#include <cstdio>

void tell_player(const std::string& caption, const std::string& message)
{
    std::fprintf(stderr, "launcher: %s\n", message.c_str());
    std::fflush(stderr);
    if (has_display())
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), message.c_str(), nullptr);
}
