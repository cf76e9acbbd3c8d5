/*
 * Lets cairo draw straight into the locked memory of a top-level window's texture and keeps track
 * of which texels hold anything. The first lock locks the texture and records its memory, pitch
 * and size, and whether every row must be scanned again. Each lock pushes an image surface over a
 * clipped part of that memory, and mark_changed_rows widens one changed row range. The last unlock
 * scans rows for non-zero texels, sends only the changed rows to the device and hands the layer
 * the box around all painted texels. Locks and unlocks pair, last in first out.
 */
#include "widgets/window_surface.h"

#include "device/texture.h"
#include "manager/ui_statistics.h"
#include "render/texture_layer.h"
#include "widgets/ui_window.h"

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// The texels of a row that are not all zero, as [first, end); empty when
// there are none.
std::pair<int, int> painted_span(const uint8_t* row, int width)
{
    // A texel is compared as one 32-bit word; memcpy reads it without relying on the row's
    // alignment.
    auto zero = [row](int x) {
        uint32_t texel;
        std::memcpy(&texel, row + static_cast<size_t>(x) * 4, sizeof texel);
        return texel == 0;
    };
    int first = 0;
    while (first < width && zero(first))
        ++first;
    if (first == width)
        return {0, 0};
    int end = width;
    // No lower bound is needed: texel `first` is non-zero, so the scan stops there at the latest.
    // Width 8 with texels 2 and 5 set gives {2, 6}.
    while (zero(end - 1))
        --end;
    return {first, end};
}

} // namespace

// Each outstanding lock is undone, so the texture is not left locked and the last unlock still
// uploads and reports the painted area.
Window_surface::~Window_surface()
{
    while (!m_surfaces.empty())
        unlock();
}

cairo_surface_t* Window_surface::lock(int x, int y, int width, int height)
{
    // Only the outermost lock touches the texture; nested locks reuse its memory and pitch.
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
        // An empty range (first above end), so the min and max in mark_changed_rows take the first
        // rows marked.
        m_changed_first = INT_MAX;
        m_changed_end = INT_MIN;
        m_learn_all_rows = texture->get_content_serial() != m_learnt_serial ||
                           m_row_spans.size() != static_cast<size_t>(m_texture_height);
    }
    // The surface may not reach outside the texture's memory: a window
    // hanging over its parent's edge is cut there.
    const int left = std::clamp(x, 0, m_texture_width);
    const int top = std::clamp(y, 0, m_texture_height);
    const int right = std::clamp(x + width, left, m_texture_width);
    const int bottom = std::clamp(y + height, top, m_texture_height);
    // A fully cut area still gets a 0 x 0 surface, so each lock pushes one entry and unlock stays
    // paired. With x -10, width 50 on a 200-wide texture: left 0, right 40, device offset -10, so
    // window x 10 lands on texel 0.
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
    // Marks made with nothing locked are dropped; rows are clamped to the texture, so y -5, height
    // 10 marks rows 0 to 5.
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
    // Inner unlocks only drop their surface; the texture stays locked until the outermost one.
    if (!m_surfaces.empty())
        return;
    if (m_learn_all_rows)
        learn_painted_area(0, m_texture_height);
    else if (m_changed_end > m_changed_first)
        learn_painted_area(m_changed_first, m_changed_end);
    if (m_changed_end > m_changed_first)
    {
        m_texture->unlock_rows(m_changed_first, m_changed_end - m_changed_first);
        Ui_statistics::get().uploads += m_changed_end - m_changed_first;
    }
    else
        m_texture->unlock_rows(0, 0);
    // Read after the unlock, so the texture's serial after this surface's own writes counts as
    // learnt at the next lock.
    m_learnt_serial = m_texture->get_content_serial();
    give_layer_painted_area();
    m_texture = nullptr;
    m_data = nullptr;
}

void Window_surface::learn_painted_area(int first_row, int end_row)
{
    // New entries start as {0, 0}, an empty row, which is why a size change forces a full scan.
    m_row_spans.resize(static_cast<size_t>(m_texture_height));
    for (int y = first_row; y < end_row; ++y)
        m_row_spans[static_cast<size_t>(y)] = painted_span(m_data + static_cast<size_t>(y) * m_pitch, m_texture_width);
}

void Window_surface::give_layer_painted_area()
{
    Texture_layer* layer = m_owner->get_texture_layer();
    // The layer may be gone or show another texture by now; these spans would not describe it.
    if (!layer || layer->get_texture() != m_texture)
        return;
    // The box spans every row, not only changed ones, so it shrinks when rows are cleared. Row 2
    // with {3, 7} and row 5 with {1, 4} give left 1, top 2, right 7, bottom 6.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int y = 0; y < m_texture_height; ++y)
    {
        const std::pair<int, int>& span = m_row_spans[static_cast<size_t>(y)];
        if (span.first == span.second)
            continue;
        left = std::min(left, span.first), right = std::max(right, span.second);
        top = std::min(top, y), bottom = y + 1;
    }
    if (right > left)
        layer->set_painted_area(left, top, right, bottom);
    else
        layer->set_painted_area(0, 0, 0, 0);
}
