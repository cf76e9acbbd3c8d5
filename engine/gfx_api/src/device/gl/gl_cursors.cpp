/*
 * Turns icon resources into SDL colour cursors, cached by resource name so that each is decoded
 * once; destroy_cursors frees them all together. show_cursor keeps a nesting count of show and
 * hide calls.
 */
#include "device/gl/gl_render_context.h"

#include "device/icon_image.h"
#include "effects/resource_text.h"

#include "core/assertion.h"
#include "core/log.h"
#include "resources.h"

#include <cstdio>

namespace {

const char* const k_module = "GL_Render_context";

// "<name>.hotspot" holds "x y"; without it the hot spot is the centre.
void read_hot_spot(const std::string& name, const Rgba_image& image, int& x, int& y)
{
    x = image.width / 2;
    y = image.height / 2;
    std::string text;
    // A missing or unreadable hot-spot resource quietly keeps the centre; only a malformed one, or
    // one outside the image, is warned about.
    if (!Resources::get_instance()->has_resource(name + ".hotspot") || !read_resource_text(name + ".hotspot", text))
        return;
    int hot_x = 0, hot_y = 0;
    if (std::sscanf(text.c_str(), "%d %d", &hot_x, &hot_y) == 2 && hot_x >= 0 && hot_y >= 0 && hot_x < image.width &&
        hot_y < image.height)
    {
        x = hot_x;
        y = hot_y;
    }
    else
        LOG_WARN(k_module, "%s.hotspot holds no \"x y\" inside the cursor; using the centre", name.c_str());
}

} // namespace

void GL_Render_context::set_cursor(const std::string& resource_name)
{
    auto cached = m_cursors.find(resource_name);
    if (cached != m_cursors.end())
    {
        m_current_cursor = cached->second;
        SDL_SetCursor(m_current_cursor);
        return;
    }
    std::string bytes;
    Rgba_image image;
    SDL_Cursor* new_cursor = nullptr;
    if (read_resource_text(resource_name, bytes) && decode_icon_image(bytes, image))
    {
        int hot_x = 0, hot_y = 0;
        read_hot_spot(resource_name, image, hot_x, hot_y);
        // The surface borrows image.texels as 32-bit pixels with a pitch of 4 bytes per texel, so
        // the image must live until the cursor is made.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(image.texels.data(), image.width, image.height, 32,
                                                                  image.width * 4, SDL_PIXELFORMAT_ABGR8888);
        if (surface)
        {
            new_cursor = SDL_CreateColorCursor(surface, hot_x, hot_y);
            SDL_FreeSurface(surface);
        }
    }
    // On failure nothing is cached and the current cursor stays, so a later call tries again.
    if (!DATA_CHECK(new_cursor))
        return;
    m_cursors.emplace(resource_name, new_cursor);
    m_current_cursor = new_cursor;
    SDL_SetCursor(new_cursor);
}

void GL_Render_context::show_cursor(bool show)
{
    // Calls nest: from 0, one hide gives -1 and hides the cursor, a second gives -2, and a single
    // show then leaves -1, so it stays hidden.
    m_cursor_display_count += show ? 1 : -1;
    SDL_ShowCursor(m_cursor_display_count >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

void GL_Render_context::destroy_cursors()
{
    // The default cursor is set first, so SDL is not left with a freed cursor as its current one.
    if (m_current_cursor)
        SDL_SetCursor(SDL_GetDefaultCursor());
    for (auto& entry : m_cursors)
        SDL_FreeCursor(entry.second);
    m_cursors.clear();
    m_current_cursor = nullptr;
}
