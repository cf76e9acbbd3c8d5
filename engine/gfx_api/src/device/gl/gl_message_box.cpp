/*
 * Reports a message to the player: always on stderr, and also in an SDL error dialog when
 * has_display() is true.
 */
#include "device/message_box.h"

#include "core/display_presence.h"

#include <SDL2/SDL.h>

#include <cstdio>

void tell_player(const std::string& caption, const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    if (has_display())
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr);
}
