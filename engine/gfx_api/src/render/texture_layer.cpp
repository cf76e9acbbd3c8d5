/*
 * Manages the interface's texture rectangles. Each Texture_layer owns a texture whose sides are
 * rounded up to powers of two and shows only its width x height corner. Texture_layers owns an
 * ordered list of layers and draws each in turn. Drawing asks each layer for its drawn part, which
 * shrinks to the area its painter reported as non-empty while the texture's content serial still
 * matches, and then picks a blend from the format and the premultiplied flag. Textures come from
 * the hub's render context, and without one no texture is made.
 */
#include "render/texture_layer.h"

#include "core/assertion.h"
#include "device/render_context.h"
#include "hub/game_hub.h"
#include "render/adventure_render.h"

#include <algorithm>

namespace {

// Smallest power of two not below the value: 300 gives 512, and any value of 1 or less gives 1.
int next_power_of_two(int value)
{
    int power = 1;
    while (power < value)
        power <<= 1;
    return power;
}

// True when a texture side can serve the size unchanged, that is, at least the size and no larger
// than its next power of two. A 512 side keeps sizes 257 to 512; for a size of 200 it is replaced
// by a 256 side.
bool keeps_side(int texture_side, int side)
{
    return texture_side >= side && texture_side <= next_power_of_two(side);
}

Render_context* hub_render_context()
{
    Game_hub* hub = Game_hub::get_instance();
    return hub ? hub->get_render_context() : nullptr;
}

} // namespace

// The flags are set in the initialiser list so that resize, called in the body, creates the
// texture with them.
Texture_layer::Texture_layer(int x, int y, int width, int height, Texture_format format, int texture_flags)
    : m_texture_flags(texture_flags), m_x(x), m_y(y)
{
    resize(width, height, format);
}

Texture_layer::Texture_layer(int x, int y, const std::string& texture_name) : m_x(x), m_y(y)
{
    Render_context* context = hub_render_context();
    if (context)
        m_texture.reset(context->create_texture(texture_name, 0));
    if (!DATA_CHECK(m_texture))
        return;
    m_width = m_texture->get_width();
    m_height = m_texture->get_height();
}

Texture_layer::~Texture_layer() = default;

bool Texture_layer::resize(int width, int height, Texture_format format)
{
    // The shown size changes even when no texture can be made, so a failed resize leaves the new
    // size with no texture.
    m_width = width;
    m_height = height;
    if (m_texture && keeps_side(m_texture->get_width(), width) && keeps_side(m_texture->get_height(), height))
        return true;
    // Dropping the old texture first means a size of 0 or a failed creation leaves the layer with
    // none, which render then skips.
    m_texture.reset();
    if (width <= 0 || height <= 0)
        return true;
    Render_context* context = hub_render_context();
    if (context)
        m_texture.reset(context->create_texture(next_power_of_two(width), next_power_of_two(height), format,
                                                 m_texture_flags));
    if (!DATA_CHECK(m_texture))
        return false;
    // A texture made with a size holds zeros until written; a render
    // target holds whatever the device left there.
    if (!(m_texture_flags & Render_context::CTF_RENDER_TARGET))
        set_painted_area(0, 0, 0, 0);
    return true;
}

void Texture_layer::get_texture_coords(float& tu1, float& tv1, float& tu2, float& tv2) const
{
    // If any one value is not -1, all four stored values are used, so setting only some of them
    // leaves the others at -1.
    if (m_tu1 != -1 || m_tv1 != -1 || m_tu2 != -1 || m_tv2 != -1)
    {
        tu1 = m_tu1, tv1 = m_tv1, tu2 = m_tu2, tv2 = m_tv2;
        return;
    }
    tu1 = tv1 = 0;
    tu2 = m_texture ? static_cast<float>(m_width) / static_cast<float>(m_texture->get_width()) : 0.0f;
    tv2 = m_texture ? static_cast<float>(m_height) / static_cast<float>(m_texture->get_height()) : 0.0f;
}

void Texture_layer::set_texture_coords(float tu1, float tv1, float tu2, float tv2)
{
    m_tu1 = tu1, m_tv1 = tv1, m_tu2 = tu2, m_tv2 = tv2;
}

void Texture_layer::set_painted_area(int x0, int y0, int x1, int y1)
{
    if (!m_texture)
        return;
    m_painted = Painted_area{x0, y0, x1, y1, m_texture->get_content_serial()};
}

bool Texture_layer::get_drawn_part(int& x1, int& y1, int& x2, int& y2, float& tu1, float& tv1, float& tu2,
                                   float& tv2) const
{
    x1 = m_x, y1 = m_y, x2 = m_x + m_width, y2 = m_y + m_height;
    get_texture_coords(tu1, tv1, tu2, tv2);
    // Clipping to the painted area is only exact when texels map one to one onto window pixels.
    // Custom coordinates and formats other than A8R8G8B8 draw the whole layer, as does a painted
    // area recorded before the texture's content serial last moved on.
    const bool one_to_one = m_tu1 == -1 && m_tv1 == -1 && m_tu2 == -1 && m_tv2 == -1;
    if (!m_texture || !one_to_one || m_painted.serial == 0 || m_texture->get_format() != TF_A8R8G8B8 ||
        m_painted.serial != m_texture->get_content_serial())
        return true;
    // The painted area is clamped to the shown part. Example: width 300, height 100, texture 512 x
    // 128, painted (10, 20, 400, 50), layer at (5, 5) gives the window rectangle (15, 25)-(305,
    // 55) and texture coordinates 10/512, 20/128 to 300/512, 50/128.
    const int left = std::max(m_painted.x0, 0), top = std::max(m_painted.y0, 0);
    const int right = std::min(m_painted.x1, m_width), bottom = std::min(m_painted.y1, m_height);
    // An empty area, such as the (0, 0, 0, 0) recorded when a texture is made, means nothing
    // shows, and render skips the layer.
    if (left >= right || top >= bottom)
        return false;
    const float texture_width = static_cast<float>(m_texture->get_width());
    const float texture_height = static_cast<float>(m_texture->get_height());
    x1 = m_x + left, y1 = m_y + top, x2 = m_x + right, y2 = m_y + bottom;
    tu1 = left / texture_width, tv1 = top / texture_height;
    tu2 = right / texture_width, tv2 = bottom / texture_height;
    return true;
}

// The list owns its layers; remove_texture hands a layer back without deleting it.
Texture_layers::~Texture_layers()
{
    for (Texture_layer* layer : m_layers)
        delete layer;
}

void Texture_layers::add_texture(int position, Texture_layer* layer)
{
    // Example with 3 layers: position -2 inserts at the front, 1 inserts before the second, and 3
    // or 7 appends.
    const size_t index = position < 0 ? 0 : static_cast<size_t>(position);
    if (index >= m_layers.size())
        m_layers.push_back(layer);
    else
        m_layers.insert(m_layers.begin() + static_cast<long>(index), layer);
}

void Texture_layers::remove_texture(Texture_layer* removed)
{
    const auto found = std::find(m_layers.begin(), m_layers.end(), removed);
    if (found != m_layers.end())
        m_layers.erase(found);
}

void Texture_layers::render()
{
    if (!m_rendering_enabled || !Adventure_render::has_instance())
        return;
    Adventure_render* renderer = Adventure_render::get_instance();
    for (Texture_layer* layer : m_layers)
    {
        Texture* texture = layer->get_texture();
        if (!texture || !layer->get_visible())
            continue;
        int x1, y1, x2, y2;
        float tu1, tv1, tu2, tv2;
        // A false result means the painted area is empty, so there is nothing to draw.
        if (!layer->get_drawn_part(x1, y1, x2, y2, tu1, tv1, tu2, tv2))
            continue;
        const Texture_format format = texture->get_format();
        // Premultiplied A8R8G8B8 layers blend by (1, 1 - alpha), and other A8R8G8B8 layers by
        // their alpha. X8R8G8B8 is drawn opaque, and any other format is logged and skipped.
        if (format == TF_A8R8G8B8 && layer->is_premultiplied())
            renderer->render_premultiplied(texture, x1, y1, x2, y2, tu1, tv1, tu2, tv2);
        else if (format == TF_A8R8G8B8)
            renderer->render_alpha(texture, x1, y1, x2, y2, tu1, tv1, tu2, tv2);
        else if (DATA_CHECK(format == TF_X8R8G8B8))
            renderer->render_solid(texture, x1, y1, x2, y2, tu1, tv1, tu2, tv2);
    }
}
