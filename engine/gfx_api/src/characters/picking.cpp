/*
 * Finds the characters under a window point by testing each character of an adventure scene
 * against a segment from the camera to the painted scene's depth there. The hits are ordered by
 * the depth of each character's placement under the camera transform. The other functions locate
 * the current scene or reshape that ordered list.
 */
#include "characters/picking.h"

#include "characters/character.h"
#include "device/render_context.h"
#include "hub/game_hub.h"
#include "scene/adventure_scene.h"
#include "scene/camera.h"
#include "scene/scene_manager.h"

#include <algorithm>
#include <utility>

namespace {

Adventure_scene* current_scene()
{
    // Without the hub there is no scene manager to ask, so picking finds nothing.
    if (!Game_hub::is_initialized())
        return nullptr;
    Scene_manager* manager = Game_hub::get_instance()->get_scene_manager();
    return manager ? dynamic_cast<Adventure_scene*>(manager->get_current_scene()) : nullptr;
}

} // namespace

Characters pick_scene_characters(Adventure_scene& scene, long x, long y)
{
    Camera* camera = scene.get_current_camera();
    Render_context* context = Game_hub::is_initialized() ? Game_hub::get_instance()->get_render_context() : nullptr;
    if (!camera || !context || context->get_width() <= 0 || context->get_height() <= 0)
        return {};

    // The far end: the painted scene's depth under the point, through the
    // camera's projection, at the point's place on screen.
    const int sx = static_cast<int>(x), sy = static_cast<int>(y);
    Vector4 clip;
    // Projecting a point at the painted depth gives the clip-space w that the window point must
    // carry to unproject to that depth.
    camera->camera_to_screen(&clip, Vector4(0.0f, 0.0f, scene.get_z_value(sx, sy), 1.0f));
    const float w = clip.w;
    // Window pixels become normalized device coordinates scaled by w. The y axis is negated
    // because window rows grow downwards, e.g. the top row gives +w and the centre gives 0.
    clip.x = (static_cast<float>(x) / static_cast<float>(context->get_width()) - 0.5f) * w * 2.0f;
    clip.y = (static_cast<float>(y) / static_cast<float>(context->get_height()) - 0.5f) * w * -2.0f;
    Vector4 far_end = clip;
    camera->screen_to_world(&far_end, clip);
    // A zero w cannot be divided out, so no segment is formed.
    if (far_end.w == 0.0f)
        return {};
    const Vector3 end(far_end.x / far_end.w, far_end.y / far_end.w, far_end.z / far_end.w);
    const Vector3 start = camera->get_camera_position();
    const Vector3 direction = end - start;

    Matrix transform;
    camera->get_camera_transform_matrix(&transform);
    std::vector<std::pair<float, Character*>> hits;
    for (int i = 0; i < scene.get_char_count(); ++i)
    {
        Character* character = scene.get_char_by_index(i);
        if (!character->ray_test(start, direction))
            continue;
        const Matrix placement = character->get_transform();
        // Hits are ranked by the camera-space depth of the character's origin, not of the triangle
        // that was hit.
        const Vector4 on_screen = vector_transform(Vector4(placement._41, placement._42, placement._43, 1.0f), transform);
        hits.emplace_back(on_screen.z, character);
    }
    // A stable sort keeps scene order among characters at equal depth.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const std::pair<float, Character*>& a, const std::pair<float, Character*>& b) {
                         return a.first < b.first;
                     });
    Characters result;
    for (const auto& hit : hits)
        result.push_back(hit.second);
    return result;
}

Characters pick_characters(long x, long y)
{
    Adventure_scene* scene = current_scene();
    return scene ? pick_scene_characters(*scene, x, y) : Characters();
}

void pick(long x, long y, tpicked_things& things)
{
    things.clear();
    for (Character* character : pick_characters(x, y))
        things.push_back(picked_thing{character});
}

Character* pick_character(long x, long y)
{
    const Characters hits = pick_characters(x, y);
    return hits.empty() ? nullptr : hits.front();
}

std::string pick_character_id(long x, long y)
{
    Character* nearest = pick_character(x, y);
    return nearest ? nearest->get_identifier() : std::string();
}
