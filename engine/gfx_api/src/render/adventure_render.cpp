/*
 * Draws the 2-D and depth-aware quads of adventure scenes and feeds light, irradiance and
 * depth-conversion constants to the game's effects through one process-wide instance. The
 * constructor records itself as the instance, looks up the effects, registers the two sprite
 * vertex layouts, loads the optional pictures and finishes with render_context_reset, which builds
 * the shadow targets and pushes the constants. Every quad operation selects an effect, sets its
 * textures or colour and ends in draw_quad, which writes four corners through each pass of that
 * effect. Light and plane setters store their values in members and upload them again at once, so
 * the effect always holds the latest state.
 */
#include "render/adventure_render.h"

#include "core/assertion.h"
#include "core/log.h"
#include "device/gpu_buffer.h"
#include "device/render_context.h"
#include "device/texture.h"
#include "hub/game_hub.h"
#include "resources.h"
#include "scene/adventure_scene.h"
#include "scene/scene_manager.h"

#include <cmath>
#include <cstring>

namespace {

// Tag for log lines written by this renderer.
const char* const k_module = "Adventure_render";
// Names of the vertex layouts registered with the render context; draw_quad looks up the first by
// name on each call.
const char* const k_sprite_vertex = "adventure_sprite";
const char* const k_sprite_colour_vertex = "adventure_sprite_color";
// Bytes per sprite vertex: four position floats plus two texture floats, matching the offsets 0
// and 16 in register_vertex_types.
constexpr int k_sprite_stride = 24;

// The current scene of the hub's scene manager as an adventure scene, or null.
Adventure_scene* current_adventure_scene()
{
    // Before the hub exists there is no scene to ask, so the caller takes the default path.
    if (!Game_hub::is_initialized())
        return nullptr;
    Scene_manager* manager = Game_hub::get_instance()->get_scene_manager();
    // dynamic_cast yields null when the current scene is of another type, which callers treat the
    // same as no scene.
    return manager ? dynamic_cast<Adventure_scene*>(manager->get_current_scene()) : nullptr;
}

// Binds a texture to an effect parameter looked up by name on every call.
void set_texture(Effect* effect, const char* name, Texture* texture)
{
    effect->set_texture(effect->get_parameter_handle(name), texture);
}

} // namespace

// The single instance; set by the constructor and cleared by the destructor.
Adventure_render* Adventure_render::m_render = nullptr;

Adventure_render* Adventure_render::get_instance()
{
    // Logs and returns null when no instance exists.
    DATA_CHECK(m_render != NULL);
    return m_render;
}

bool Adventure_render::has_instance()
{
    return m_render != nullptr;
}

void Adventure_render::release()
{
    // The virtual destructor clears m_render, so has_instance reports false afterwards.
    delete m_render;
}

Adventure_render::Adventure_render(Render_context* render_context) : m_render_context(render_context)
{
    // Only one renderer may exist; it registers itself before anything that might look it up.
    ENGINE_ASSERT(m_render == NULL);
    m_render = this;
    // Each missing effect is refused and left null; every drawing method checks its effect and
    // does nothing without it.
    m_solid = find_effect("solid");
    m_adventure_solid_dl = find_effect("adventure_solid_dl");
    m_color_fill = find_effect("color_fill");
    m_alpha = find_effect("alpha");
    m_alpha_nearest = find_effect("alpha_nearest");
    // Newer than the other effects: games without them draw their interface
    // layers with "alpha".
    if (Resources::get_instance()->has_resource("effects/alpha_premultiplied.fx"))
        m_premultiplied = find_effect("alpha_premultiplied");
    // The nearest-sampling variant is looked up independently, so it may be absent while the
    // bilinear one exists; render_premultiplied then always filters.
    if (Resources::get_instance()->has_resource("effects/alpha_premultiplied_nearest.fx"))
        m_premultiplied_nearest = find_effect("alpha_premultiplied_nearest");
    m_solid_alpha_key = find_effect("solid_alpha_key");
    m_color_fill_alpha_key = find_effect("color_fill_alpha_key");
    m_vcolor_fill_alpha = find_effect("vcolor_fill_alpha");
    m_adventure_solid_irr = find_effect("adventure_solid_irr");
    m_shadow_map_effect = find_effect("shadow_map");
    m_shadows = find_effect("shadows");
    register_vertex_types();
    // Without its pictures the renderer still draws scenes: the on-screen
    // display is off, and the cloud shadows wait for the noise picture,
    // which the game makes on its first run. A picture that is there but
    // cannot be read is left out the same way.
    {
        // The refusals from loading these pictures are handled inside this block, so a missing or
        // unreadable picture leaves the pointer empty rather than stopping construction.
        Handled_refusals optional_pictures;
        Resources* resources = Resources::get_instance();
        const char* const charset = "graphics/common/charset.dds";
        if (resources->has_resource(charset))
            m_charset.reset(m_render_context->create_texture(charset, 0));
        if (!m_charset)
            LOG_CRITICAL(k_module, "%s cannot be read: the on-screen display is disabled", charset);
        if (resources->has_resource("graphics/common/noise.dds"))
            m_noise.reset(m_render_context->create_texture("graphics/common/noise.dds", 0));
    }
    // Only light 0 gets a default position and white colour; the other seven slots keep the zeroes
    // from their initialisers, and m_light_count starts at 1.
    m_light_position[0] = m_light_position[1] = m_light_position[2] = 200.0f;
    m_light_colour[0] = m_light_colour[1] = m_light_colour[2] = 1.0f;
    // Runs last so that lights, the depth conversion and the shadow targets are set up once every
    // effect is known.
    render_context_reset();
}

Adventure_render::~Adventure_render()
{
    // Clears the static only if it points here, so deleting some other object never drops the
    // registered instance.
    if (m_render == this)
        m_render = nullptr;
}

Effect* Adventure_render::find_effect(const char* name)
{
    Effect* effect = m_render_context->get_effect(name);
    // Reports the missing effect and still returns null; callers store the null.
    if (!effect)
        REFUSE(k_module, "effect \"%s\" is missing", name);
    return effect;
}

void Adventure_render::register_vertex_types()
{
    // Registers each layout only once per context, so running this again after a reset is
    // harmless.
    if (!m_render_context->has_vertex_type(k_sprite_vertex))
    {
        const Vertex_element elements[] = {
            {0, 0, Render_context::VET_FLOAT4, Render_context::VEA_POSITION, 0},
            {0, 16, Render_context::VET_FLOAT2, Render_context::VEA_TEXCOORD, 0},
        };
        m_render_context->register_vertex_type(k_sprite_vertex, elements, 2);
    }
    if (!m_render_context->has_vertex_type(k_sprite_colour_vertex))
    {
        const Vertex_element elements[] = {
            {0, 0, Render_context::VET_FLOAT4, Render_context::VEA_POSITION, 0},
            {0, 16, Render_context::VET_FLOAT4, Render_context::VEA_COLOR, 0},
        };
        m_render_context->register_vertex_type(k_sprite_colour_vertex, elements, 2);
    }
}

void Adventure_render::render_context_reset()
{
    // A current adventure scene links its own model effect; otherwise "standard" is linked to
    // "adventure_solid_dl".
    if (Adventure_scene* scene = current_adventure_scene())
        scene->link_model_effect();
    else
        m_render_context->link_effect("standard", "adventure_solid_dl");
    // The depth buffer is created for the shadow map, so it is released first; both are rebuilt
    // only while shadow rendering is on.
    m_shadow_depth.reset();
    m_shadow_map.reset();
    if (m_shadow_render)
    {
        // If creating the map fails, no depth buffer is made and both stay empty.
        m_shadow_map.reset(m_render_context->create_texture(512, 512, TF_R5G6B5, Render_context::CTF_RENDER_TARGET));
        // The nearest surface must win in the map whatever order the
        // triangles come in.
        if (m_shadow_map)
            m_shadow_depth.reset(
                m_render_context->create_depth_buffer(Render_context::CDB_24BIT_8BITSTENCIL, m_shadow_map.get()));
    }

    if (m_solid)
    {
        const Matrix identity;
        // 2-D quads are already given in world units, so the object-to-world matrix is identity.
        m_solid->set_matrix(m_solid->get_parameter_index("g_object_to_world_matrix"), &identity._11);
    }
    if (m_adventure_solid_dl)
    {
        upload_lights();
        // Pixel centres need no half-texel shift here: the depth image is
        // sampled at the fragment's own centre.
        const float to_depth_image[2] = {0.5f, 0.5f};
        m_adventure_solid_dl->set_float_array(m_adventure_solid_dl->get_parameter_handle("g_to_zb_space__translate"),
                                              to_depth_image, 2);
    }
    update_depth_conversion();
    // Looked up without a refusal: a game without "scene_cloud" just leaves this null.
    m_scene_cloud = m_render_context->get_effect("scene_cloud");
}

void Adventure_render::set_near_plane(float near_plane)
{
    m_near_plane = near_plane;
    // Each setter recomputes the conversion at once, so setting both planes passes through an
    // intermediate pair.
    update_depth_conversion();
}

void Adventure_render::set_far_plane(float far_plane)
{
    m_far_plane = far_plane;
    update_depth_conversion();
}

void Adventure_render::update_depth_conversion()
{
    // Equal planes would divide by zero; the previous constants stay in place.
    if (!m_adventure_solid_dl || m_far_plane == m_near_plane)
        return;
    // Maps a w between the planes back to 0..1 as (w - near) / range. Example: near 1, far 5 gives
    // scale 0.25 and translate -0.25, so w = 3 becomes 0.5.
    const float range = m_far_plane - m_near_plane;
    m_adventure_solid_dl->set_float(m_adventure_solid_dl->get_parameter_handle("g_w_to_zb_space__scale"),
                                    1.0f / range);
    m_adventure_solid_dl->set_float(m_adventure_solid_dl->get_parameter_handle("g_w_to_zb_space__translate"),
                                    -m_near_plane / range);
}

void Adventure_render::reset_collision_map_render_data()
{
    // Emptied here so that the collision overlay rebuilds its data on next use.
    m_collision_map_data.clear();
    m_collision_map_data_length = 0;
}

void Adventure_render::set_light_count(int count)
{
    m_light_count = count;
    upload_lights();
}

bool Adventure_render::setup_light(int light_index, const Vector3& position, const Vector3& colour)
{
    // Each light takes three floats, so index 2 starts at offset 6 in both arrays.
    if (!DATA_CHECK(light_index >= 0 && light_index < 8))
        return false;
    float* p = m_light_position + light_index * 3;
    float* c = m_light_colour + light_index * 3;
    p[0] = position.x, p[1] = position.y, p[2] = position.z;
    c[0] = colour.x, c[1] = colour.y, c[2] = colour.z;
    upload_lights();
    return true;
}

void Adventure_render::set_ambient_light(const Vector3& colour)
{
    m_ambient[0] = colour.x, m_ambient[1] = colour.y, m_ambient[2] = colour.z;
    upload_lights();
}

void Adventure_render::upload_lights()
{
    Effect* e = m_adventure_solid_dl;
    if (!e)
        return;
    // All eight slots are uploaded every time; g_light_count tells the effect how many of them are
    // used.
    e->set_float_array(e->get_parameter_handle("g_light_position"), m_light_position, k_max_lights * 3);
    e->set_float_array(e->get_parameter_handle("g_light_color"), m_light_colour, k_max_lights * 3);
    e->set_int(e->get_parameter_handle("g_light_count"), m_light_count);
    e->set_float_array(e->get_parameter_handle("g_ambient_color"), m_ambient, 3);
}

void Adventure_render::set_irradiance(const float red[9], const float green[9], const float blue[9])
{
    Effect* e = m_adventure_solid_irr;
    if (!e)
        return;
    // Weights that pack the nine coefficients of each channel into two 4-vectors per channel and
    // one shared vector.
    const float k = 1.7724539f;
    const float c0 = 1.0f / (2.0f * k);
    const float c1 = std::sqrt(3.0f) / (3.0f * k);
    const float c2 = std::sqrt(15.0f) / (8.0f * k);
    const float c3 = std::sqrt(5.0f) / (16.0f * k);
    const float c4 = c2 / 2.0f;
    const float* channels[3] = {red, green, blue};
    const char* a_names[3] = {"g_irradiance_a_r", "g_irradiance_a_g", "g_irradiance_a_b"};
    const char* b_names[3] = {"g_irradiance_b_r", "g_irradiance_b_g", "g_irradiance_b_b"};
    // c[3] stays 1; its x, y and z take the ninth coefficient of red, green and blue in turn.
    float c[4] = {0, 0, 0, 1};
    for (int i = 0; i < 3; ++i)
    {
        const float* l = channels[i];
        // a holds coefficients 3, 1 and 2 scaled by plus or minus c1, and in w coefficient 0 less
        // the c3 share of coefficient 6.
        const float a[4] = {-c1 * l[3], -c1 * l[1], c1 * l[2], c0 * l[0] - c3 * l[6]};
        // b holds coefficients 4, 5, 6 and 7, with coefficient 6 weighted three times c3.
        const float b[4] = {c2 * l[4], -c2 * l[5], 3.0f * c3 * l[6], -c2 * l[7]};
        e->set_float_array(e->get_parameter_handle(a_names[i]), a, 4);
        e->set_float_array(e->get_parameter_handle(b_names[i]), b, 4);
        c[i] = c4 * l[8];
    }
    e->set_float_array(e->get_parameter_handle("g_irradiance_c"), c, 4);
}

void Adventure_render::set_transform(const Matrix& transform)
{
    if (m_solid)
        m_solid->set_matrix(m_solid->get_parameter_index("g_transform_matrix"), &transform._11);
}

void Adventure_render::set_screen_transform()
{
    const float width = static_cast<float>(m_render_context->get_width());
    const float height = static_cast<float>(m_render_context->get_height());
    // Scales pixels by 1/width and then shifts by -1, so x runs from -1 at 0 to +1 at twice the
    // width: for a width of 640, x = 1280 maps to 1. y is flipped so that 0 is the top.
    set_transform(Matrix(1.0f / width, 0, 0, 0, 0, -1.0f / height, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1));
}

void Adventure_render::set_window_transform()
{
    const float width = static_cast<float>(m_render_context->get_width());
    const float height = static_cast<float>(m_render_context->get_height());
    // As above with 2/width, so the window's own size spans -1..1: x = 640 of a 640-wide window
    // maps to 1.
    set_transform(Matrix(2.0f / width, 0, 0, 0, 0, -2.0f / height, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1));
}

void Adventure_render::turn_screen_black()
{
    // An empty begin/end pair after the clear puts the black frame on screen.
    m_render_context->clear_render_target(0xFF000000u);
    m_render_context->begin_render();
    m_render_context->end_render();
}

void Adventure_render::draw_quad(Effect* effect, const float positions[4][4], float tu1, float tv1, float tu2,
                                 float tv2)
{
    if (!effect)
        return;
    // Corners come in the order top-left, top-right, bottom-left, bottom-right, which a
    // two-triangle strip needs; positions must follow the same order.
    const float uv[4][2] = {{tu1, tv1}, {tu2, tv1}, {tu1, tv2}, {tu2, tv2}};
    Vertex_type type = m_render_context->get_vertex_type(k_sprite_vertex);
    const int passes = effect->begin();
    for (int pass = 0; pass < passes; ++pass)
    {
        effect->begin_pass(pass);
        // Each pass writes its own copy of the four vertices; if the lock fails the pass draws
        // nothing but is still ended.
        float* v = static_cast<float*>(m_render_context->lock_vertices(type, k_sprite_stride, 4));
        if (v)
        {
            // Six floats per vertex: the position copied as is, then u and v.
            for (int corner = 0; corner < 4; ++corner, v += 6)
            {
                std::memcpy(v, positions[corner], sizeof(float) * 4);
                v[4] = uv[corner][0];
                v[5] = uv[corner][1];
            }
            m_render_context->unlock_vertices();
            m_render_context->draw_dynamic(Render_context::DPT_TRIANGLESTRIP, 2);
        }
        effect->end_pass();
    }
    effect->end();
}

void Adventure_render::draw_screen_quad(Effect* effect, int x1, int y1, int x2, int y2, float tu1, float tv1,
                                        float tu2, float tv2)
{
    const float fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1);
    const float fx2 = static_cast<float>(x2), fy2 = static_cast<float>(y2);
    // z and w are 1, so the transform alone places the quad in clip space.
    const float positions[4][4] = {{fx1, fy1, 1, 1}, {fx2, fy1, 1, 1}, {fx1, fy2, 1, 1}, {fx2, fy2, 1, 1}};
    draw_quad(effect, positions, tu1, tv1, tu2, tv2);
}

void Adventure_render::render_solid(Texture* texture, int x1, int y1, int x2, int y2, float tu1, float tv1,
                                    float tu2, float tv2)
{
    if (!m_solid)
        return;
    set_texture(m_solid, "p_texture", texture);
    draw_screen_quad(m_solid, x1, y1, x2, y2, tu1, tv1, tu2, tv2);
}

bool Adventure_render::maps_texels_to_pixels(Texture* texture, int x1, int y1, int x2, int y2, float tu1, float tv1,
                                             float tu2, float tv2)
{
    Texture* target = m_render_context->get_render_target();
    // No texture or no solid effect means no parameter to compare, so filtering stays bilinear.
    if (!texture || !m_solid)
        return false;
    // Pixels of the target are units of the current transform only under
    // the matrix that maps them to clip space (as set_screen_transform does
    // for the doubled target, set_window_transform for the back buffer).
    const float target_width = static_cast<float>(target ? target->get_width() : m_render_context->get_width());
    const float target_height = static_cast<float>(target ? target->get_height() : m_render_context->get_height());
    // The pixel-to-clip matrix for the current target, built the same way as set_window_transform
    // builds it.
    const Matrix pixels(2.0f / target_width, 0, 0, 0, 0, -2.0f / target_height, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1);
    Matrix current;
    m_solid->get_matrix(m_solid->get_parameter_index("g_transform_matrix"), &current._11);
    // The stored transform must match bit for bit; any difference keeps bilinear filtering.
    if (std::memcmp(&current._11, &pixels._11, sizeof(float) * 16) != 0)
        return false;
    const float width = static_cast<float>(texture->get_width());
    const float height = static_cast<float>(texture->get_height());
    const float left = tu1 * width, top = tv1 * height;
    // The texel span must equal the pixel span and the first texel must fall on a whole texel.
    // Example: a 256-wide texture with tu 0.25..0.75 spans 128 texels from 64, so x2 - x1 must be
    // 128.
    return (tu2 - tu1) * width == static_cast<float>(x2 - x1) && (tv2 - tv1) * height == static_cast<float>(y2 - y1) &&
           left == std::floor(left) && top == std::floor(top);
}

void Adventure_render::render_alpha(Texture* texture, int x1, int y1, int x2, int y2, float tu1, float tv1,
                                    float tu2, float tv2)
{
    // Bilinear filtering costs four texel reads a pixel on a software
    // rasteriser; one texel to a pixel it returns the texel itself.
    Effect* effect = m_alpha_nearest && maps_texels_to_pixels(texture, x1, y1, x2, y2, tu1, tv1, tu2, tv2)
                         ? m_alpha_nearest
                         : m_alpha;
    if (!effect)
        return;
    set_texture(effect, "p_texture", texture);
    draw_screen_quad(effect, x1, y1, x2, y2, tu1, tv1, tu2, tv2);
}

void Adventure_render::render_premultiplied(Texture* texture, int x1, int y1, int x2, int y2, float tu1, float tv1,
                                            float tu2, float tv2)
{
    // Without the premultiplied effect the texture is drawn with plain alpha blending.
    if (!m_premultiplied)
    {
        render_alpha(texture, x1, y1, x2, y2, tu1, tv1, tu2, tv2);
        return;
    }
    Effect* effect =
        m_premultiplied_nearest && maps_texels_to_pixels(texture, x1, y1, x2, y2, tu1, tv1, tu2, tv2)
            ? m_premultiplied_nearest
            : m_premultiplied;
    set_texture(effect, "p_texture", texture);
    draw_screen_quad(effect, x1, y1, x2, y2, tu1, tv1, tu2, tv2);
}

void Adventure_render::render_w_external_alpha(Texture* colour, Texture* alpha, int x1, int y1, int x2, int y2,
                                               float tu1, float tv1, float tu2, float tv2)
{
    if (!m_solid_alpha_key)
        return;
    // Colour and alpha come from two textures sampled with the same coordinates.
    set_texture(m_solid_alpha_key, "p_texture", colour);
    set_texture(m_solid_alpha_key, "p_alpha_key_texture", alpha);
    draw_screen_quad(m_solid_alpha_key, x1, y1, x2, y2, tu1, tv1, tu2, tv2);
}

void Adventure_render::color_fill(const float colour[4], int x1, int y1, int x2, int y2)
{
    if (!m_color_fill)
        return;
    m_color_fill->set_float_array(m_color_fill->get_parameter_handle("p_color"), colour, 4);
    // No texture is bound, so the coordinates are all zero.
    draw_screen_quad(m_color_fill, x1, y1, x2, y2, 0, 0, 0, 0);
}

void Adventure_render::color_fill_w_external_alpha(const float colour[4], Texture* alpha, int x1, int y1, int x2,
                                                   int y2, float tu1, float tv1, float tu2, float tv2)
{
    if (!m_color_fill_alpha_key)
        return;
    m_color_fill_alpha_key->set_float_array(m_color_fill_alpha_key->get_parameter_handle("p_color"), colour, 4);
    set_texture(m_color_fill_alpha_key, "p_alpha_key_texture", alpha);
    draw_screen_quad(m_color_fill_alpha_key, x1, y1, x2, y2, tu1, tv1, tu2, tv2);
}

void Adventure_render::depth_to_colour(float z, float colour[4])
{
    // Keeps the low 16 bits of the truncated z x 65535. Example: z = 0.5 gives 32767, which splits
    // into 15, 63 and 31, so the colour is about (0.48, 1, 1). z = 1 gives all bits set; just
    // above 1 the value wraps, so 65536 becomes 0.
    const unsigned c = static_cast<unsigned>(static_cast<long long>(z * 65535.0f)) & 0xFFFFu;
    colour[0] = static_cast<float>(c >> 11) * 0.032258064f;
    colour[1] = static_cast<float>((c >> 5) & 63u) * 0.015873017f;
    colour[2] = static_cast<float>(c & 31u) * 0.032258064f;
    // Alpha is 0 in every depth colour.
    colour[3] = 0.0f;
}

void Adventure_render::z_fill(float z, int x1, int y1, int x2, int y2)
{
    float colour[4];
    depth_to_colour(z, colour);
    color_fill(colour, x1, y1, x2, y2);
}

void Adventure_render::z_fill_w_external_alpha(float z, Texture* alpha, int x1, int y1, int x2, int y2, float tu1,
                                               float tv1, float tu2, float tv2)
{
    float colour[4];
    depth_to_colour(z, colour);
    color_fill_w_external_alpha(colour, alpha, x1, y1, x2, y2, tu1, tv1, tu2, tv2);
}

void Adventure_render::render_adventure_solid(Texture* texture, float z, int x1, int y1, int x2, int y2, float tu1,
                                              float tv1, float tu2, float tv2)
{
    if (!m_adventure_solid_dl)
        return;
    set_texture(m_adventure_solid_dl, "p_texture", texture);
    // w is the view depth between the planes. Example: near 1, far 5 and z 0.5 give w = 3.
    const float w = m_near_plane + (m_far_plane - m_near_plane) * z;
    // x, y and z are multiplied by w so that the divide by w leaves the given pixels and depth z:
    // x1 = 10 is stored as 30 and comes back as 10. The effect's depth conversion maps w back to z
    // for the comparison with the depth image.
    const float fx1 = static_cast<float>(x1) * w, fy1 = static_cast<float>(y1) * w;
    const float fx2 = static_cast<float>(x2) * w, fy2 = static_cast<float>(y2) * w;
    const float zw = z * w;
    const float positions[4][4] = {{fx1, fy1, zw, w}, {fx2, fy1, zw, w}, {fx1, fy2, zw, w}, {fx2, fy2, zw, w}};
    draw_quad(m_adventure_solid_dl, positions, tu1, tv1, tu2, tv2);
}
