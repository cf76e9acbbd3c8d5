#include "gl_test_support.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

namespace {

int g_presents = 0;

} // namespace

int gl_test::presented_frames()
{
    return g_presents;
}

// The engine library reaches SDL through this definition first, so that the
// tests can count the frames it presents.
extern "C" void SDL_GL_SwapWindow(SDL_Window* window)
{
    ++g_presents;
    using Swap = void (*)(SDL_Window*);
    static const Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    real(window);
}
