#include "render/texture_layer.h"

#include "core/assertion.h"
#include "device/render_context.h"
#include "hub/game_hub.h"
#include "render/adventure_render.h"

#include <algorithm>

namespace {

int next_power_of_two(int value)
{
    int power = 1;
    while (power < value)
        power <<= 1;
    return power;
}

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
    m_width = width;
    m_height = height;
    if (m_texture && keeps_side(m_texture->get_width(), width) && keeps_side(m_texture->get_height(), height))
        return true;
    m_texture.reset();
    if (width <= 0 || height <= 0)
        return true;
    Render_context* context = hub_render_context();
    if (context)
        m_texture.reset(context->create_texture(next_power_of_two(width), next_power_of_two(height), format,
                                                 m_texture_flags));
    return DATA_CHECK(m_texture);
}

void Texture_layer::get_texture_coords(float& tu1, float& tv1, float& tu2, float& tv2) const
{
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

Texture_layers::~Texture_layers()
{
    for (Texture_layer* layer : m_layers)
        delete layer;
}

void Texture_layers::add_texture(int position, Texture_layer* layer)
{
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
        float tu1, tv1, tu2, tv2;
        layer->get_texture_coords(tu1, tv1, tu2, tv2);
        const int x1 = layer->get_x_pos(), y1 = layer->get_y_pos();
        const int x2 = x1 + layer->get_width(), y2 = y1 + layer->get_height();
        const Texture_format format = texture->get_format();
        if (format == TF_A8R8G8B8 && layer->is_premultiplied())
            renderer->render_premultiplied(texture, x1, y1, x2, y2, tu1, tv1, tu2, tv2);
        else if (format == TF_A8R8G8B8)
            renderer->render_alpha(texture, x1, y1, x2, y2, tu1, tv1, tu2, tv2);
        else if (DATA_CHECK(format == TF_X8R8G8B8))
            renderer->render_solid(texture, x1, y1, x2, y2, tu1, tv1, tu2, tv2);
    }
}
