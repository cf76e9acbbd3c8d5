// Drifting cloud shadows over the painted scene: the noise picture projected
// onto the background's world positions, sliding with game time.

#include "render/adventure_render.h"

#include "device/render_context.h"
#include "scene/adventure_scene.h"
#include "scene/camera.h"
#include "time/clocks.h"

#include <cmath>

namespace {

// One full drift of the noise repeats after this many seconds.
constexpr double k_cloud_period = 1020.0;
// Drift distance per second of game time; with the period above, the offset grows to at most 1020
// × 0.02 = 20.4 units before it wraps back to zero.
constexpr float k_cloud_speed = 0.02f;

} // namespace

// Clouds draw only when the effect and the noise texture are both loaded, a scene with a camera
// exists, and the scene's cloud setup has a non-zero x scale; an x scale of zero turns them off.
bool Adventure_render::scene_cloud_draws(const Adventure_scene* scene) const
{
    if (!m_scene_cloud || !m_noise || !scene || !scene->get_current_camera())
        return false;
    Vector3 direction, scale;
    scene->get_scene_cloud(direction, scale);
    return scale.x != 0.0f;
}

void Adventure_render::render_scene_cloud(const Adventure_scene* scene)
{
    if (!scene_cloud_draws(scene))
        return;
    Vector3 direction, scale;
    scene->get_scene_cloud(direction, scale);
    // Game time is reduced modulo the period in double before the float cast, which keeps the
    // offset small: at time 1500 the remainder is 480, so s is -9.6.
    const float s = -k_cloud_speed *
                    static_cast<float>(g_game_time - k_cloud_period * std::floor(g_game_time / k_cloud_period));
    // In row-vector layout, x and y scale by scale.x and scale.y, world z adds scale.z to all
    // three noise coordinates, and the last row slides them by s along direction.
    const Matrix cloud(scale.x, 0, 0, 0, 0, scale.y, 0, 0, scale.z, scale.z, scale.z, 0, s * direction.x,
                       s * direction.y, s * direction.z, 1);
    Matrix transform, to_world;
    scene->get_current_camera()->get_camera_transform_matrix(&transform);
    // If the camera matrix has no inverse, no clouds are drawn this frame.
    if (!matrix_invert(transform, to_world))
        return;
    // Maps camera-projected positions back into world space and then into noise coordinates.
    const Matrix projection = matrix_multiply(to_world, cloud);
    Effect* e = m_scene_cloud;
    e->set_texture(e->get_parameter_handle("p_source_texture"), m_noise.get());
    e->set_matrix(e->get_parameter_index("projection_to_light"), &projection._11);
    const float planes[2] = {m_far_plane, m_far_plane - m_near_plane};
    e->set_float_array(e->get_parameter_handle("back_plane__back_sub_front_plane"), planes, 2);
    e->set_float(e->get_parameter_handle("front_plane"), m_near_plane);
    // The quad covers the whole window in pixels, with texture coordinates running 0..1 across it.
    set_window_transform();
    const float width = static_cast<float>(m_render_context->get_width());
    const float height = static_cast<float>(m_render_context->get_height());
    const float positions[4][4] = {{0, 0, 0, 1}, {width, 0, 0, 1}, {0, height, 0, 1}, {width, height, 0, 1}};
    draw_quad(e, positions, 0, 0, 1, 1);
}
