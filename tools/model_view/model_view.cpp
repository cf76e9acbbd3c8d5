/*
 * Draws one model off-screen with the engine's own renderer and hands back its pixels.
 * render_model_view builds a View_session: its constructor registers the game folder and the
 * model's folder as resource providers and starts the hub, and its destructor undoes this in
 * reverse. draw loads the model by file name, poses it with the chosen clip, frames it by its
 * bounding box, renders into a target cleared to grey and converts the texels it reads back to
 * RGBA. View_render only lends the renderer's effects, lights and transform, because its scene
 * drawing does nothing.
 */
#include "model_view.h"

#include "animation/anim_tree.h"
#include "animation/anim_tree_animation.h"
#include "animation/animation_control.h"
#include "core/assertion.h"
#include "device/gpu_buffer.h"
#include "device/render_context.h"
#include "device/texture.h"
#include "filesystem_provider.h"
#include "hub/game_hub.h"
#include "models/animation.h"
#include "models/granny_object.h"
#include "render/adventure_render.h"
#include "resources.h"
#include "scene/camera.h"

#include <cfloat>
#include <cmath>
#include <memory>

namespace {

// The renderer's effects and lights without a scene to draw.
class View_render : public Adventure_render
{
public:
    explicit View_render(Render_context* context) : Adventure_render(context) {}
    void render() override {}
};

// Folder part of a path, for the model's resource provider: "a/b/fox.glb" gives "a/b" and a bare
// "fox.glb" gives ".". The model is then loaded by name_of's "fox.glb" through that provider.
std::string folder_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string name_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Everything the drawing needs, torn down in reverse order.
class View_session
{
public:
    View_session(const Model_view_options& options)
        : m_game(options.game_folder), m_models(folder_of(options.file))
    {
        Resources::init_instance(false);
        Resources::get_instance()->add_resource_provider(&m_game);
        Resources::get_instance()->add_resource_provider(&m_models);
        m_hub = Game_hub::init_instance("model_view", Host_window(), false);
    }
    // Teardown runs in reverse of setup. The model goes first, then the renderer if one exists and
    // the hub if it started, and the providers are removed before Resources itself is released.
    ~View_session()
    {
        m_object.reset();
        if (Adventure_render::has_instance())
            Adventure_render::release();
        if (m_hub)
            Game_hub::release();
        Resources::get_instance()->remove_resource_provider(&m_models);
        Resources::get_instance()->remove_resource_provider(&m_game);
        Resources::release();
    }

    bool draw(const Model_view_options& options, Model_view_picture& picture, std::string& error);

private:
    Filesystem_provider m_game;
    Filesystem_provider m_models;
    Game_hub* m_hub = nullptr;
    std::unique_ptr<Granny_object> m_object;
};

bool View_session::draw(const Model_view_options& options, Model_view_picture& picture, std::string& error)
{
    if (!m_hub)
        return error = "the engine could not start", false;
    Render_context* context = m_hub->get_render_context();
    // The renderer is not deleted in this function; the session's destructor frees it through
    // Adventure_render::release when has_instance reports one.
    Adventure_render* renderer = new View_render(context);

    const std::string id = name_of(options.file);
    m_object = std::make_unique<Granny_object>();
    if (!m_object->load_granny_file(id))
        return error = "cannot load " + options.file, false;
    m_object->set_direction(options.direction);
    if (!m_object->set_scale(options.scale))
        return error = "the scale must be above 0", false;
    Animation* clip = Animation_manager::get_instance()->get_animation(options.clip.empty() ? id : id + "#" + options.clip);
    if (!clip)
        return error = "no clip \"" + options.clip + "\"", false;
    // An animation without a clip leaves the animation tree untouched. Otherwise a single clip
    // node becomes the root, and its local clock is set straight to the requested time.
    if (clip->get_clip())
    {
        Anim_tree* tree = m_object->get_animation_tree();
        Anim_tree_animation* leaf = tree->make_node<Anim_tree_animation>("clip", clip);
        if (!leaf)
            return error = "the clip cannot play on the model", false;
        tree->set_root(leaf);
        leaf->get_control()->set_raw_local_clock(options.time);
    }

    Vector3 min(FLT_MAX, FLT_MAX, FLT_MAX), max(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    m_object->get_bounding_box(min, max);
    // The box starts inverted at ±FLT_MAX, so min.x > max.x means no vertex widened it.
    if (min.x > max.x)
        return error = "the model has no vertices", false;
    const Vector3 centre = (min + max) * 0.5f;
    // Half the box diagonal gives a sphere that holds the whole box. The floor of 1e-3 keeps the
    // distance and the clip planes apart for a model that is a single point.
    const float radius = std::max(vector_length(max - min) * 0.5f, 1e-3f);

    // From the front (the model faces +x at heading 0), right and above.
    const float vertical_angle = 0.6f;
    const float aspect = static_cast<float>(options.width) / static_cast<float>(options.height);
    // The horizontal field follows from the vertical one and the aspect. For 320 × 240 it is
    // 2·atan(1.333·tan 0.3) ≈ 0.78 radians.
    const float horizontal_angle = 2.0f * std::atan(aspect * std::tan(vertical_angle / 2.0f));
    // At distance r / sin(half the vertical angle), the sphere just touches the top and bottom
    // edges, and 1.05 adds a margin. With 0.6 radians this is about 3.55 r.
    const float distance = radius / std::sin(vertical_angle / 2.0f) * 1.05f;
    const Vector3 view = vector_normalize(Vector3(1.0f, -0.55f, 0.45f));
    const Vector3 position = centre + view * distance;
    Camera camera;
    // The far plane lies 2 r beyond the distance and the near plane 2 r before it, but no closer
    // than 1% of it. At 3.55 r this gives about 1.55 r to 5.55 r, around a sphere spanning 2.55 r
    // to 4.55 r.
    camera.set_camera_projection_matrix(horizontal_angle, vertical_angle, distance + 2.0f * radius,
                                        std::max(distance - 2.0f * radius, distance * 0.01f));
    camera.set_camera_view_matrix_from_look_at(centre, position, Vector3(0.0f, 0.0f, 1.0f));
    renderer->set_near_plane(camera.get_frontplane_z());
    renderer->set_far_plane(camera.get_backplane_z());
    renderer->setup_light(0, centre + vector_normalize(Vector3(0.6f, -1.0f, 1.2f)) * (distance * 2.0f),
                          Vector3(0.9f, 0.9f, 0.9f));
    renderer->set_ambient_light(Vector3(0.3f, 0.3f, 0.3f));

    // The background is far everywhere: nothing hides the model.
    std::unique_ptr<Texture> far_depth(context->create_texture(1, 1, TF_R5G6B5, 0));
    // Both bytes set to all ones give the largest R5G6B5 value. If the texture cannot be made, the
    // effect is handed a null texture.
    if (far_depth)
        far_depth->set_texels({0xFF, 0xFF});
    if (Effect* solid = context->get_effect("adventure_solid_dl"))
        solid->set_texture(solid->get_parameter_handle("g_extra_zbuffer"), far_depth.get());

    std::unique_ptr<Texture> target(
        context->create_texture(options.width, options.height, TF_X8R8G8B8, Render_context::CTF_RENDER_TARGET));
    if (!target)
        return error = "cannot make a render target", false;
    std::unique_ptr<Depth_buffer> depth(context->create_depth_buffer(Render_context::CDB_24BIT_8BITSTENCIL, target.get()));
    context->set_render_target(target.get());
    context->set_depth_buffer(depth.get());
    // This clear colour is the grey with 0x60 channels that the reference test counts as
    // background.
    context->clear_render_target(0xFF606060u);
    context->clear_depth_buffer(1.0f);
    context->begin_render();
    Matrix transform;
    camera.get_camera_transform_matrix(&transform);
    renderer->set_transform(transform);
    m_object->render();
    context->end_render();
    context->set_depth_buffer(nullptr);
    context->set_render_target(nullptr);

    // The target is X8R8G8B8, read here as bytes B, G, R, X per pixel. The loop swaps the first
    // and third bytes, forces alpha to 255, and steps rows by scanline_width rather than width ×
    // 4.
    const Lock_pointer lock = target->lock(true);
    if (!lock.data)
        return error = "cannot read the picture back", false;
    picture.width = options.width;
    picture.height = options.height;
    picture.rgba.resize(static_cast<size_t>(options.width) * options.height * 4);
    for (int y = 0; y < options.height; ++y)
    {
        const uint8_t* row = static_cast<const uint8_t*>(lock.data) + static_cast<size_t>(y) * lock.scanline_width;
        uint8_t* out = picture.rgba.data() + static_cast<size_t>(y) * options.width * 4;
        for (int x = 0; x < options.width; ++x)
        {
            out[x * 4] = row[x * 4 + 2];
            out[x * 4 + 1] = row[x * 4 + 1];
            out[x * 4 + 2] = row[x * 4];
            out[x * 4 + 3] = 255;
        }
    }
    target->unlock();
    return true;
}

} // namespace

bool render_model_view(const Model_view_options& options, Model_view_picture& picture, std::string& error)
{
    View_session session(options);
    return session.draw(options, picture, error);
}
