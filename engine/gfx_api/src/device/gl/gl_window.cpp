/*
 * Handles the window side of GL_Render_context through SDL: starting the video subsystem, reading
 * display modes, making the engine's own window or adopting a host's, choosing and applying
 * full-screen modes, and loading the window icon. The setters only record m_width, m_height,
 * m_fullscreen and the title; create_window and apply_window_mode act on them later. Once
 * set_window marks a host window (m_foreign_window_set), the size, full-screen and title setters
 * are refused, and get_window and apply_window_mode prefer m_foreign_window over m_window.
 * init_video runs once and must precede any SDL display query, which get_largest_display_mode
 * ensures by calling it.
 */
#include "device/gl/gl_render_context.h"

#include "device/display_mode.h"
#include "device/icon_image.h"
#include "hub/game_hub.h"

#include "config/config_file.h"
#include "core/assertion.h"
#include "core/log.h"
#include "core/system_info.h"

#include <cstdint>
#include <cstdlib>

namespace {

const char* const k_module = "GL_Render_context";

// Logs a refusal and returns true while a host window is set, so callers can return early;
// otherwise returns false and logs nothing.
bool refuse_with_host_window(bool foreign_window_set)
{
    if (foreign_window_set)
        REFUSE("assert", "Assertion failed! (!m_foreign_window).");
    return foreign_window_set;
}

} // namespace

void GL_Render_context::set_resolution(int width, int height)
{
    // Both sides must be positive; a refused size leaves the previous one in place.
    if (refuse_with_host_window(m_foreign_window_set) || !DATA_CHECK(width > 0 && height > 0))
        return;
    m_width = width;
    m_height = height;
}

void GL_Render_context::init_video()
{
    // The hints and SDL_InitSubSystem run only once; later calls return at once.
    if (m_video_initialised)
        return;
    // Without a display, SDL would warn and fall back by itself; choose the
    // off-screen driver explicitly.
    if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    {
        // Reached only when none of SDL_VIDEODRIVER, DISPLAY or WAYLAND_DISPLAY is set, so a
        // driver named in the environment is never overridden.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        LOG_INFO(k_module, "no display: drawing off-screen");
    }
    // The engine asks itself on "window_close" whether to end; SDL must not
    // add a quit of its own when the window closes.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Lets a window made from a native handle by SDL_CreateWindowFrom carry OpenGL, which
    // adopt_host_window checks for.
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        fail_unsupported_hardware(SDL_GetError());
    m_video_initialised = true;
}

Display_size GL_Render_context::get_largest_display_mode()
{
    init_video();
    // The window opens on the first display (see create_window).
    Display_size largest;
    // Keeps the mode with the largest area, with the products taken in 64 bits: 1920x1080
    // (2,073,600) beats 1600x1200 (1,920,000). With no usable mode the default Display_size is
    // returned.
    for (int i = 0, count = SDL_GetNumDisplayModes(0); i < count; ++i)
    {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0 || mode.w <= 0 || mode.h <= 0)
            continue;
        if (int64_t(mode.w) * mode.h > int64_t(largest.width) * largest.height)
            largest = Display_size{mode.w, mode.h};
    }
    return largest;
}

void GL_Render_context::set_fullscreen(bool fullscreen)
{
    if (!refuse_with_host_window(m_foreign_window_set))
        m_fullscreen = fullscreen;
}

void GL_Render_context::set_visible(bool visible)
{
    m_visible = visible;
}

void GL_Render_context::set_window_title(const std::string& title)
{
    if (!refuse_with_host_window(m_foreign_window_set))
        m_window_title = title;
}

void* GL_Render_context::get_window()
{
    return m_foreign_window ? m_foreign_window : m_window;
}

// 0 when the game hub is not up, there is no config, or local_user.id is missing.
int GL_Render_context::local_user_id() const
{
    if (!Game_hub::is_initialized())
        return 0;
    Config_file* config = Game_hub::get_instance()->get_config();
    return config && config->has_value("local_user.id") ? config->get_value_int("local_user.id") : 0;
}

void GL_Render_context::create_window()
{
    const Uint32 flags = SDL_WINDOW_OPENGL | (m_visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    m_window = SDL_CreateWindow(m_window_title.c_str(), 100, 100, m_width, m_height, flags);
    if (!m_window)
        fail_unsupported_hardware(SDL_GetError());
    // Full-screen goes through apply_window_mode, which picks the mode; a windowed window moves to
    // (650, 20) when local_user.id is 1, else to (100, 50).
    if (m_fullscreen)
        apply_window_mode();
    else if (local_user_id() == 1)
        SDL_SetWindowPosition(m_window, 650, 20);
    else
        SDL_SetWindowPosition(m_window, 100, 50);
    load_window_icon();
    SDL_StartTextInput();
}

void GL_Render_context::adopt_host_window()
{
    SDL_Window* window = nullptr;
    // An SDL host window is used as it is; a native handle is wrapped by SDL_CreateWindowFrom,
    // which makes a new SDL_Window.
    if (m_host_window.kind == Host_window::SDL)
        window = reinterpret_cast<SDL_Window*>(m_host_window.handle);
    else
    {
        window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(m_host_window.handle));
        if (!window)
            LOG_CRITICAL(k_module, "cannot adopt the host window: %s", SDL_GetError());
    }
    if (window && !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL))
    {
        LOG_CRITICAL(k_module, "the host window was not made for OpenGL (SDL_WINDOW_OPENGL)");
        // Only the wrapper made here is destroyed; an SDL host window belongs to the host.
        if (m_host_window.kind == Host_window::NATIVE)
            SDL_DestroyWindow(window);
        window = nullptr;
    }
    // On any failure the host-window state is cleared, so the setters work again, and drawing
    // falls back to the own window, created only if none exists yet.
    if (!window)
    {
        // Drawing goes to a window of the engine's own instead.
        m_foreign_window_set = false;
        m_host_window = Host_window();
        if (!m_window)
            create_window();
        return;
    }
    m_foreign_window = window;
    m_fullscreen = false;
    // The size becomes the host window's drawable size in pixels.
    SDL_GL_GetDrawableSize(window, &m_width, &m_height);
    SDL_StartTextInput();
}

void GL_Render_context::set_window(Host_window window)
{
    // A Host_window of kind NONE or with handle 0 is refused.
    if (!DATA_CHECK(bool(window)))
        return;
    m_foreign_window_set = true;
    m_host_window = window;
    m_fullscreen = false;
    // Before the GL context exists only the request is recorded here.
    if (!m_gl_context)
        return;
    SDL_Window* previous = m_foreign_window;
    adopt_host_window();
    // The GL context moves only when adoption gave a window other than the previous one; the own
    // window is then hidden, not destroyed.
    if (m_foreign_window && m_foreign_window != previous)
    {
        if (SDL_GL_MakeCurrent(m_foreign_window, m_gl_context) != 0)
            LOG_CRITICAL(k_module, "cannot draw into the host window: %s", SDL_GetError());
        if (m_window)
            SDL_HideWindow(m_window);
    }
    // Runs even when adoption fell back, so size and targets follow whichever window is now drawn
    // into.
    context_reset();
}

void GL_Render_context::choose_fullscreen_mode()
{
    SDL_Window* window = m_window;
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    std::vector<Display_size> modes;
    std::vector<SDL_DisplayMode> sdl_modes;
    // Only 32-bit modes of the window's display (display 0 without a window) are offered; sizes
    // and SDL modes are kept side by side so the chosen size maps back to a mode.
    for (int i = 0, count = SDL_GetNumDisplayModes(display); i < count; ++i)
    {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, i, &mode) == 0 && SDL_BYTESPERPIXEL(mode.format) == 4 && mode.w > 0 &&
            mode.h > 0)
        {
            modes.push_back(Display_size{mode.w, mode.h});
            sdl_modes.push_back(mode);
        }
    }
    // A width or height of 0 means nothing fits: the context stays windowed at its current size.
    const Display_size best = choose_display_mode(modes, m_width, m_height);
    if (best.width == 0 || best.height == 0)
    {
        LOG_WARN(k_module, "no full-screen display mode to choose from; staying in a window");
        m_fullscreen = false;
        return;
    }
    // The first SDL mode with the chosen size supplies the format and refresh rate for
    // SDL_SetWindowDisplayMode.
    for (const SDL_DisplayMode& mode : sdl_modes)
        if (mode.w == best.width && mode.h == best.height)
        {
            m_display_mode = mode;
            break;
        }
    m_width = best.width;
    m_height = best.height;
}

void GL_Render_context::apply_window_mode()
{
    // A host window is never resized or made full-screen; only its drawable size is read.
    if (m_foreign_window)
    {
        SDL_GL_GetDrawableSize(m_foreign_window, &m_width, &m_height);
        return;
    }
    if (!m_window)
        return;
    // choose_fullscreen_mode may turn full-screen off, so m_fullscreen is tested again below
    // instead of using an else.
    if (m_fullscreen)
        choose_fullscreen_mode();
    if (m_fullscreen)
    {
        SDL_SetWindowDisplayMode(m_window, &m_display_mode);
        if (SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN) == 0)
            return;
        LOG_WARN(k_module, "cannot enter full-screen mode: %s", SDL_GetError());
        // On failure the window drops to windowed mode at m_width x m_height, which may already
        // hold the chosen mode's size.
        m_fullscreen = false;
    }
    SDL_SetWindowFullscreen(m_window, 0);
    SDL_SetWindowSize(m_window, m_width, m_height);
}

void GL_Render_context::load_window_icon()
{
    // A relative path, so it is looked up from the working folder; without the file the default
    // icon stays.
    const std::string path = "render_context.ico";
    if (!System_info::file_exists(path))
        return;
    Rgba_image icon;
    if (!decode_icon_image(System_info::read_file(path), icon))
    {
        LOG_WARN(k_module, "%s is no picture this engine reads; the window keeps the default icon", path.c_str());
        return;
    }
    // The surface points into icon.texels without copying them, so it is freed while icon is still
    // alive; the pitch is width times 4 bytes.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.texels.data(), icon.width, icon.height, 32,
                                                              icon.width * 4, SDL_PIXELFORMAT_ABGR8888);
    if (surface)
    {
        SDL_SetWindowIcon(m_window, surface);
        SDL_FreeSurface(surface);
    }
}
