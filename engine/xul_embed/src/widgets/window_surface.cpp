#include "widgets/window_surface.h"

#include "device/texture.h"
#include "manager/ui_statistics.h"
#include "render/texture_layer.h"
#include "widgets/ui_window.h"

#include <cairo.h>

#include <algorithm>
#include <climits>

Window_surface::~Window_surface()
{
    while (!m_surfaces.empty())
        unlock();
}

cairo_surface_t* Window_surface::lock(int x, int y, int width, int height)
{
    if (m_surfaces.empty())
    {
        Texture_layer* layer = m_owner->get_texture_layer();
        Texture* texture = layer ? layer->get_texture() : nullptr;
        if (!texture || texture->get_format() != TF_A8R8G8B8)
            return nullptr;
        const Lock_pointer lock = texture->lock(false);
        if (!lock.data)
            return nullptr;
        m_texture = texture;
        m_data = static_cast<uint8_t*>(lock.data);
        m_pitch = lock.scanline_width;
        m_texture_width = texture->get_width();
        m_texture_height = texture->get_height();
        m_changed_first = INT_MAX;
        m_changed_end = INT_MIN;
    }
    // The surface may not reach outside the texture's memory: a window
    // hanging over its parent's edge is cut there.
    const int left = std::clamp(x, 0, m_texture_width);
    const int top = std::clamp(y, 0, m_texture_height);
    const int right = std::clamp(x + width, left, m_texture_width);
    const int bottom = std::clamp(y + height, top, m_texture_height);
    cairo_surface_t* surface =
        right > left && bottom > top
            ? cairo_image_surface_create_for_data(m_data + static_cast<size_t>(top) * m_pitch + left * 4,
                                                  CAIRO_FORMAT_ARGB32, right - left, bottom - top, m_pitch)
            : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0);
    // Drawing keeps the window's own coordinates whatever was cut.
    cairo_surface_set_device_offset(surface, x - left, y - top);
    m_surfaces.push_back(surface);
    return surface;
}

void Window_surface::mark_changed_rows(int y, int height)
{
    if (m_surfaces.empty() || height <= 0)
        return;
    m_changed_first = std::min(m_changed_first, std::max(y, 0));
    m_changed_end = std::max(m_changed_end, std::min(y + height, m_texture_height));
}

void Window_surface::unlock()
{
    if (m_surfaces.empty())
        return;
    cairo_surface_t* surface = m_surfaces.back();
    m_surfaces.pop_back();
    cairo_surface_flush(surface);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    if (!m_surfaces.empty())
        return;
    if (m_changed_end > m_changed_first)
    {
        m_texture->unlock_rows(m_changed_first, m_changed_end - m_changed_first);
        Ui_statistics::get().uploads += m_changed_end - m_changed_first;
    }
    else
        m_texture->unlock_rows(0, 0);
    m_texture = nullptr;
    m_data = nullptr;
}
