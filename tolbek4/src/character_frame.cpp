// Frames whose only change is the characters: on a software rasteriser
// drawing the whole scene costs several times the bare pipeline, while a
// walking character covers a few percent of the picture. The scenery's
// picture is kept aside; each frame restores it (colour, and a cleared depth
// buffer) only where the characters and their shadows were and are, and
// draws them where they are now.

#include "tolbek_render.h"

#include "characters/character.h"
#include "device/texture.h"
#include "scene/adventure_scene.h"
#include "scene/camera.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

// Ground that takes a shadow may lie this far below the character's feet.
constexpr float k_shadow_drop = 150.0f;
// A light this close to the horizon throws shadows too far to bound.
constexpr float k_lowest_light_z = 0.1f;
// Filtering and rasterisation reach a little beyond the projected corners.
constexpr int k_margin = 4;

} // namespace

void Tolbek_render::Rect::add(const Rect& other)
{
    if (other.empty())
        return;
    if (empty())
    {
        *this = other;
        return;
    }
    x0 = std::min(x0, other.x0), y0 = std::min(y0, other.y0);
    x1 = std::max(x1, other.x1), y1 = std::max(y1, other.y1);
}

void Tolbek_render::render_character_shadows(Adventure_scene* scene)
{
    if (!scene)
        return;
    std::vector<Granny_object*> casters;
    for (int i = 0; i < scene->get_char_count(); ++i)
    {
        Character* character = scene->get_char_by_index(i);
        if (character->get_visible() && character->get_enable_shadow())
            casters.push_back(character);
    }
    if (!casters.empty())
        render_shadows(casters);
}

Tolbek_render::Rect Tolbek_render::character_area(Adventure_scene& scene)
{
    const int width = m_colour_target->get_width(), height = m_colour_target->get_height();
    const Rect whole{0, 0, width, height};
    Camera* camera = scene.get_current_camera();
    if (!camera)
        return whole;
    Matrix transform;
    camera->get_camera_transform_matrix(&transform);

    Rect area;
    for (int i = 0; i < scene.get_char_count(); ++i)
    {
        Character* character = scene.get_char_by_index(i);
        if (!character->get_visible())
            continue;
        Vector3 low(FLT_MAX, FLT_MAX, FLT_MAX), high(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        character->get_bounding_box(low, high);
        if (!(low.x <= high.x && low.y <= high.y && low.z <= high.z))
            return whole;
        // The box, and where its shadow falls: the box moved away from the
        // light until its top lies below the feet.
        std::vector<Vector3> corners;
        for (int corner = 0; corner < 8; ++corner)
            corners.emplace_back((corner & 1) ? high.x : low.x, (corner & 2) ? high.y : low.y,
                                 (corner & 4) ? high.z : low.z);
        if (get_shadow_render() && character->get_enable_shadow())
        {
            Vector3 light, colour;
            shadow_light(&scene, (low + high) * 0.5f, light, colour);
            const Vector3 away = vector_normalize(light) * -1.0f;
            if (!(away.z < -k_lowest_light_z))
                return whole;
            const float reach = (high.z - low.z + k_shadow_drop) / -away.z;
            for (int corner = 0; corner < 8; ++corner)
                corners.push_back(corners[corner] + away * reach);
        }
        float left = FLT_MAX, top = FLT_MAX, right = -FLT_MAX, bottom = -FLT_MAX;
        for (const Vector3& corner : corners)
        {
            const Vector4 clip = vector_transform(Vector4(corner.x, corner.y, corner.z, 1.0f), transform);
            // A corner at or behind the camera's plane projects nowhere
            // useful.
            if (!(clip.w > 1e-3f))
                return whole;
            const float x = (clip.x / clip.w + 1.0f) * 0.5f * width;
            const float y = (1.0f - clip.y / clip.w) * 0.5f * height;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
        area.add(Rect{static_cast<int>(std::max(std::floor(left) - k_margin, 0.0f)),
                      static_cast<int>(std::max(std::floor(top) - k_margin, 0.0f)),
                      static_cast<int>(std::min(std::ceil(right) + k_margin, static_cast<float>(width))),
                      static_cast<int>(std::min(std::ceil(bottom) + k_margin, static_cast<float>(height)))});
    }
    return area;
}

void Tolbek_render::keep_scenery_picture(Adventure_scene* scene, const Rect* part)
{
    Render_context* context = m_render_context;
    if (part)
    {
        // Mended in place: the kept texture is a render target itself.
        context->set_render_target(m_kept_picture.get());
        context->set_depth_buffer(nullptr);
        context->set_scissor(part->x0, part->y0, part->x1 - part->x0, part->y1 - part->y0);
        if (!scene->background_covers_target(false))
            context->clear_render_target(0xFF00FFu);
        context->begin_render();
        set_screen_transform();
        scene->render_background();
        context->end_render();
        context->clear_scissor();
        return;
    }
    context->set_render_target(m_colour_target.get());
    context->set_depth_buffer(nullptr);
    if (!scene->background_covers_target(false))
        context->clear_render_target(0xFF00FFu);
    context->begin_render();
    set_screen_transform();
    scene->render_background();
    context->end_render();
    const int width = m_colour_target->get_width(), height = m_colour_target->get_height();
    context->set_render_target(m_kept_picture.get());
    context->copy_to_render_target(m_colour_target.get(), 0, 0, width, height);
    m_kept_valid = true;
    m_drawn_over = Rect();
}

void Tolbek_render::render_character_frame(Adventure_scene* scene)
{
    // Restored each on its own unless they overlap: an animation's new
    // frame may lie far from the characters, and one box around both would
    // take in much that did not change.
    std::vector<Rect> restored;
    auto restore = [&restored](Rect part) {
        if (part.empty())
            return;
        for (size_t i = 0; i < restored.size();)
        {
            if (part.overlaps(restored[i]))
            {
                part.add(restored[i]);
                restored.erase(restored.begin() + static_cast<long>(i));
                i = 0;
            }
            else
                ++i;
        }
        restored.push_back(part);
    };
    if (!m_kept_valid)
        keep_scenery_picture(scene);
    else
    {
        restore(m_drawn_over);
        if (!m_kept_change.empty())
        {
            keep_scenery_picture(scene, &m_kept_change);
            restore(m_kept_change);
        }
    }
    m_kept_change = Rect();
    const Rect now = character_area(*scene);
    restore(now);
    m_drawn_over = now;
    if (restored.empty())
        return;

    Render_context* context = m_render_context;
    context->set_render_target(m_colour_target.get());
    context->set_depth_buffer(m_depth_buffer.get());
    for (const Rect& part : restored)
    {
        context->set_scissor(part.x0, part.y0, part.x1 - part.x0, part.y1 - part.y0);
        context->copy_to_render_target(m_kept_picture.get(), part.x0, part.y0, part.x1 - part.x0,
                                       part.y1 - part.y0);
    }
    if (now.empty())
    {
        context->clear_scissor();
        return;
    }
    // The characters and their shadows draw only where they are now.
    context->set_scissor(now.x0, now.y0, now.x1 - now.x0, now.y1 - now.y0);
    context->clear_depth_buffer(1.0f);
    context->begin_render();
    // Shadows draw into their map meanwhile: the limit holds for the colour
    // target only.
    if (get_shadow_render())
        render_character_shadows(scene);
    scene->render_characters();
    context->end_render();
    context->clear_scissor();
}
