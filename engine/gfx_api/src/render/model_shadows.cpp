// The shadows of models: per model a shadow map seen from its light, then
// the volume its box sweeps away from the light, which darkens the scene
// where the background lies inside it and behind the model.

#include "render/adventure_render.h"

#include "core/log.h"
#include "device/gpu_buffer.h"
#include "device/render_context.h"
#include "hub/game_hub.h"
#include "models/granny_object.h"
#include "scene/adventure_scene.h"
#include "scene/camera.h"
#include "scene/scene_manager.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// How far the box is swept along the light direction to form the shadow volume.
constexpr float k_sweep = 10000.0f;

// Returns null when the hub is not set up, there is no scene manager, or the current scene is not
// an Adventure_scene.
Adventure_scene* current_scene()
{
    if (!Game_hub::is_initialized())
        return nullptr;
    Scene_manager* manager = Game_hub::get_instance()->get_scene_manager();
    return manager ? dynamic_cast<Adventure_scene*>(manager->get_current_scene()) : nullptr;
}

// The shadow basis: right and up across the light, d along it. A light
// straight above has no horizontal part; any right will do then.
void light_basis(const Vector3& light_direction, Vector3& right, Vector3& up, Vector3& d)
{
    d = light_direction * -1.0f;
    // right is perpendicular to d within the xy plane and is not normalised. For a light of
    // (0,0,-1), d is (0,0,1), so right falls back to (1,0,0) and up = d × right = (0,1,0).
    right = Vector3(-d.y, d.x, 0.0f);
    if (right.x == 0.0f && right.y == 0.0f)
        right = Vector3(1.0f, 0.0f, 0.0f);
    up = vector_cross_product(d, right);
}

} // namespace

void Adventure_render::shadow_light(Adventure_scene* scene, const Vector3& position, Vector3& direction,
                                    Vector3& colour)
{
    // With a scene, the scene chooses direction and colour for the given position, which
    // render_shadows passes as the centre of the model's box. Without a scene, a fixed unit light
    // along (1,1,1)/√3 with a half-grey colour is used.
    if (scene)
    {
        scene->get_light_setup(direction, colour, position);
        return;
    }
    const float diagonal = 1.0f / 1.7320508f;
    direction = Vector3(diagonal, diagonal, diagonal);
    colour = Vector3(0.5f, 0.5f, 0.5f);
}

bool Adventure_render::shadow_projection(const Vector3& light_direction, const Vector3& min, const Vector3& max,
                                         Matrix& projection)
{
    Vector3 right, up, d;
    light_basis(light_direction, right, up, d);
    Vector3 low(FLT_MAX, FLT_MAX, FLT_MAX), high(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    // The three low bits of corner pick min or max for x, y and z in turn, visiting all eight box
    // corners; each corner is measured along right, up and d.
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector3 p((corner & 1) ? max.x : min.x, (corner & 2) ? max.y : min.y, (corner & 4) ? max.z : min.z);
        const Vector3 l(p.dot(right), p.dot(up), p.dot(d));
        low = Vector3(std::min(low.x, l.x), std::min(low.y, l.y), std::min(low.z, l.z));
        high = Vector3(std::max(high.x, l.x), std::max(high.y, l.y), std::max(high.z, l.z));
    }
    const Vector3 size = high - low;
    // A box that is flat along any basis axis, or whose extents come out NaN, yields no
    // projection.
    if (!(size.x > 0.0f && size.y > 0.0f && size.z > 0.0f))
        return false;
    // The right and up ranges map to -1..1 and the d range to 0..1. For example, a right range of
    // 2..6 gives sx = 0.5 and an offset of -2, so 2 → -1 and 6 → 1; a d range of 3..7 gives 3 → 0
    // and 7 → 1.
    const float sx = 2.0f / size.x, sy = 2.0f / size.y, sz = 1.0f / size.z;
    projection = Matrix(right.x * sx, up.x * sy, d.x * sz, 0.0f,   //
                        right.y * sx, up.y * sy, d.y * sz, 0.0f,   //
                        right.z * sx, up.z * sy, d.z * sz, 0.0f,   //
                        -(low.x + high.x) / size.x, -(low.y + high.y) / size.y, -low.z / size.z, 1.0f);
    return true;
}

void Adventure_render::shadow_volume(const Vector3& light_direction, const Vector3& min, const Vector3& max,
                                     Vector3 corners[72])
{
    // corners receives 72 points, that is 24 triangles: 12 from the six faces and 12 from the six
    // swept edges.
    const Vector3 d = light_direction * -1.0f;
    const Vector3 sweep = d * k_sweep;
    const Vector3 size = max - min;
    int at = 0;
    auto triangle = [&](const Vector3& a, const Vector3& b, const Vector3& c) {
        corners[at++] = a;
        corners[at++] = b;
        corners[at++] = c;
    };

    // The six faces (-x, +x, -y, +y, -z, +z): a base corner and two edges
    // whose cross product points into the box; faces turned towards d go
    // to the far cap.
    struct Face
    {
        Vector3 base, e1, e2, normal;
    };
    const Face faces[6] = {
        {min, Vector3(0, size.y, 0), Vector3(0, 0, size.z), Vector3(-1, 0, 0)},
        {Vector3(max.x, min.y, min.z), Vector3(0, 0, size.z), Vector3(0, size.y, 0), Vector3(1, 0, 0)},
        {min, Vector3(0, 0, size.z), Vector3(size.x, 0, 0), Vector3(0, -1, 0)},
        {Vector3(min.x, max.y, min.z), Vector3(size.x, 0, 0), Vector3(0, 0, size.z), Vector3(0, 1, 0)},
        {min, Vector3(size.x, 0, 0), Vector3(0, size.y, 0), Vector3(0, 0, -1)},
        {Vector3(min.x, min.y, max.z), Vector3(0, size.y, 0), Vector3(size.x, 0, 0), Vector3(0, 0, 1)},
    };
    for (const Face& face : faces)
    {
        // Faces whose normal points along d move to the far end of the sweep; all others,
        // including faces lying edge-on to d, stay on the box.
        const Vector3 p0 = face.normal.dot(d) > 0.0f ? face.base + sweep : face.base;
        triangle(p0, p0 + face.e1, p0 + face.e2);
        // Two triangles per face cover the parallelogram base, base+e1, base+e2, base+e1+e2.
        triangle(p0 + face.e2, p0 + face.e1, p0 + face.e1 + face.e2);
    }

    // The six silhouette edges swept along d, each quad turned inwards.
    const Vector3 inside = (min + max) * 0.5f + sweep * 0.5f;
    auto side = [&](const Vector3& b, const Vector3& a) {
        const Vector3 b2 = b + sweep, a2 = a + sweep;
        // Compares the normal of the winding b, a, b2 with the direction towards inside. A
        // non-negative result keeps that order; otherwise both triangles are reversed.
        if (vector_cross_product(a - b, b2 - b).dot(inside - b) >= 0.0f)
        {
            triangle(b, a, b2);
            triangle(a2, b2, a);
        }
        else
        {
            triangle(b, b2, a);
            triangle(a2, a, b2);
        }
    };
    // For each pair of axes, the sign of the product of d's two components picks which diagonal
    // pair of box edges along the third axis lies on the outline. For d = (1,1,-1), xy is false,
    // so the z edges at (x0,y1) and (x1,y0) are swept.
    const bool xy = d.x * d.y < 0.0f, xz = d.x * d.z < 0.0f, yz = d.y * d.z < 0.0f;
    const float z0 = min.z, z1 = max.z, y0 = min.y, y1 = max.y, x0 = min.x, x1 = max.x;
    if (xy)
    {
        side(Vector3(x0, y0, z0), Vector3(x0, y0, z1));
        side(Vector3(x1, y1, z0), Vector3(x1, y1, z1));
    }
    else
    {
        side(Vector3(x0, y1, z0), Vector3(x0, y1, z1));
        side(Vector3(x1, y0, z0), Vector3(x1, y0, z1));
    }
    if (xz)
    {
        side(Vector3(x0, y0, z0), Vector3(x0, y1, z0));
        side(Vector3(x1, y0, z1), Vector3(x1, y1, z1));
    }
    else
    {
        side(Vector3(x0, y0, z1), Vector3(x0, y1, z1));
        side(Vector3(x1, y0, z0), Vector3(x1, y1, z0));
    }
    if (yz)
    {
        side(Vector3(x0, y0, z0), Vector3(x1, y0, z0));
        side(Vector3(x0, y1, z1), Vector3(x1, y1, z1));
    }
    else
    {
        side(Vector3(x0, y0, z1), Vector3(x1, y0, z1));
        side(Vector3(x0, y1, z0), Vector3(x1, y1, z0));
    }
}

void Adventure_render::render_shadows(const std::vector<Granny_object*>& objects)
{
    // The shadow map, its effect and the shadow effect are all required; if any is missing, no
    // shadows are drawn.
    if (!m_shadow_map || !m_shadow_map_effect || !m_shadows)
        return;
    Adventure_scene* scene = current_scene();
    Camera* camera = scene ? scene->get_current_camera() : nullptr;
    // Uses the camera's planes when there is a camera, otherwise the renderer's own near and far
    // planes.
    const float far_plane = camera ? camera->get_backplane_z() : m_far_plane;
    const float near_plane = camera ? camera->get_frontplane_z() : m_near_plane;
    const float planes[2] = {far_plane, far_plane - near_plane};
    m_shadows->set_float_array(m_shadows->get_parameter_handle("back_plane__back_sub_front_plane"), planes, 2);
    m_shadows->set_float(m_shadows->get_parameter_handle("front_plane"), near_plane);

    // The current links are saved so the loop can route models' standard effect to shadow_map and
    // water to null_water; both are restored once all models are done.
    const std::string standard = m_render_context->get_link_effect("standard");
    const std::string water = m_render_context->get_link_effect("water");
    m_render_context->link_effect("standard", "shadow_map");
    m_render_context->link_effect("water", "null_water");
    for (Granny_object* object : objects)
    {
        if (!object || !object->get_visible() || !object->get_enable_shadow())
            continue;
        Vector3 min(FLT_MAX, FLT_MAX, FLT_MAX), max(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        object->get_bounding_box(min, max);
        // A box that is still inverted after get_bounding_box means there is nothing to shadow.
        if (min.x > max.x)
            continue;
        Vector3 direction, colour;
        shadow_light(scene, (min + max) * 0.5f, direction, colour);
        render_shadow(*object, direction, colour);
    }
    m_render_context->link_effect("standard", standard);
    m_render_context->link_effect("water", water);
}

void Adventure_render::render_shadow(Granny_object& object, const Vector3& light_direction,
                                     const Vector3& light_colour)
{
    if (!m_shadow_map || !m_shadow_map_effect || !m_shadows)
        return;
    Vector3 min(FLT_MAX, FLT_MAX, FLT_MAX), max(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    object.get_bounding_box(min, max);
    Matrix projection;
    // An empty box, or one that is flat along the light basis, skips the model.
    if (min.x > max.x || !shadow_projection(light_direction, min, max, projection))
        return;
    Adventure_scene* scene = current_scene();
    Camera* camera = scene ? scene->get_current_camera() : nullptr;
    Matrix camera_transform;
    if (camera)
        camera->get_camera_transform_matrix(&camera_transform);
    else
        m_solid->get_matrix(m_solid->get_parameter_index("g_transform_matrix"), &camera_transform._11);

    // The model seen from its light, into the shadow map.
    Texture* target = m_render_context->get_render_target();
    Depth_buffer* depth = m_render_context->get_depth_buffer();
    // Rendering ends before the target changes; the caller's target and depth buffer were kept so
    // they can be restored below.
    m_render_context->end_render();
    m_shadow_map_effect->set_matrix(m_shadow_map_effect->get_parameter_index("g_transform_matrix"), &projection._11);
    m_render_context->set_render_target(m_shadow_map.get());
    m_render_context->set_depth_buffer(m_shadow_depth.get());
    // The map is filled with all bits set, and its depth with 1, before the model is drawn into
    // it.
    m_render_context->clear_render_target(0xFFFFFFFFu);
    // With no shadow depth buffer, the depth clear is skipped.
    if (m_shadow_depth)
        m_render_context->clear_depth_buffer(1.0f);
    m_render_context->begin_render();
    object.render();
    m_render_context->end_render();

    // The volume, drawn where it covers the background behind the model.
    Matrix flattened = camera_transform;
    // Only the third column, which produces clip z, is scaled by a thousandth. The volume
    // therefore covers the same pixels as in the camera view, while its depth values shrink a
    // thousandfold.
    flattened._13 *= 0.001f, flattened._23 *= 0.001f, flattened._33 *= 0.001f, flattened._43 *= 0.001f;
    Matrix inverse_camera;
    if (!matrix_invert(camera_transform, inverse_camera))
        inverse_camera = Matrix();
    // Maps clip x from -1..1 to u 0..1 and clip y from 1..-1 to v 0..1, leaving z unchanged: x =
    // -1, y = 1 becomes u 0, v 0.
    const Matrix bias(0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1);
    // In row-vector order, a camera clip position goes back to world space, then into the light's
    // projection, then into shadow-map texture coordinates.
    const Matrix to_light = matrix_multiply(matrix_multiply(inverse_camera, projection), bias);
    m_shadows->set_matrix(m_shadows->get_parameter_index("g_transform_matrix"), &flattened._11);
    m_shadows->set_matrix(m_shadows->get_parameter_index("projection_to_light"), &to_light._11);
    m_shadows->set_texture(m_shadows->get_parameter_handle("p_shadow_map"), m_shadow_map.get());
    // The light colour, with alpha 1, is sent as the shadow colour.
    const float shadow_colour[4] = {light_colour.x, light_colour.y, light_colour.z, 1.0f};
    m_shadows->set_float_array(m_shadows->get_parameter_handle("shadow_color"), shadow_colour, 4);

    // The caller's target and depth buffer are restored before the volume is drawn into the scene.
    m_render_context->set_render_target(target);
    m_render_context->set_depth_buffer(depth);
    m_render_context->begin_render();
    Vector3 corners[72];
    shadow_volume(light_direction, min, max, corners);
    const Vertex_type type = m_render_context->get_vertex_type("adventure_sprite");
    const int passes = m_shadows->begin();
    for (int pass = 0; pass < passes; ++pass)
    {
        m_shadows->begin_pass(pass);
        float* v = static_cast<float*>(m_render_context->lock_vertices(type, 24, 72));
        if (v)
        {
            for (int i = 0; i < 72; ++i, v += 6)
            {
                v[0] = corners[i].x, v[1] = corners[i].y, v[2] = corners[i].z, v[3] = 1.0f;
                v[4] = v[5] = 0.0f;
            }
            m_render_context->unlock_vertices();
            // 72 vertices drawn as a triangle list make 24 triangles.
            m_render_context->draw_dynamic(Render_context::DPT_TRIANGLELIST, 24);
        }
        m_shadows->end_pass();
    }
    m_shadows->end();
}
