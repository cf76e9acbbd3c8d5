#pragma once

#include "effects/effect.h"
#include "math/math_types.h"

#include <memory>
#include <string>
#include <vector>

class Adventure_scene;
class Depth_buffer;
class Granny_object;
class Render_context;
class Texture;

// Draws adventure scenes: screen-space quads for the pre-rendered sprites
// (colour, alpha-keyed, depth-only and depth-aware), fills, the light and
// irradiance constants of the character effects and the debug overlays. One
// instance per process; the game's subclass supplies the frame (`render`).
//
// Coordinates of the 2-D operations are pixels of the current render target
// (the doubled grid while a scene is drawn, the window after composing).
// Every 2-D effect shares the parameter "g_transform_matrix", which maps
// those pixels to clip space; `set_screen_transform` and the compose step
// set it.
class Adventure_render
{
public:
    // The instance; null (logged) without one.
    static Adventure_render* get_instance();
    static bool has_instance();
    // Deletes the instance.
    static void release();

    virtual void render_w_external_alpha(Texture* colour, Texture* alpha, int x1, int y1, int x2, int y2,
                                         float tu1 = 0, float tv1 = 0, float tu2 = 1, float tv2 = 1);
    virtual void z_fill_w_external_alpha(float z, Texture* alpha, int x1, int y1, int x2, int y2, float tu1 = 0,
                                         float tv1 = 0, float tu2 = 1, float tv2 = 1);
    virtual void color_fill_w_external_alpha(const float colour[4], Texture* alpha, int x1, int y1, int x2, int y2,
                                             float tu1 = 0, float tv1 = 0, float tu2 = 1, float tv2 = 1);
    virtual void render_alpha(Texture* texture, int x1, int y1, int x2, int y2, float tu1 = 0, float tv1 = 0,
                              float tu2 = 1, float tv2 = 1);
    virtual void render_solid(Texture* texture, int x1, int y1, int x2, int y2, float tu1 = 0, float tv1 = 0,
                              float tu2 = 1, float tv2 = 1);
    // A texture whose colours are premultiplied by their alpha, blended by
    // (1, 1 - alpha); without the game's "alpha_premultiplied" effects it is
    // drawn as render_alpha draws.
    void render_premultiplied(Texture* texture, int x1, int y1, int x2, int y2, float tu1 = 0, float tv1 = 0,
                              float tu2 = 1, float tv2 = 1);
    // A textured quad at scene depth z (0 near, 1 far), hidden where the
    // background's depth image is nearer.
    virtual void render_adventure_solid(Texture* texture, float z, int x1, int y1, int x2, int y2, float tu1 = 0,
                                        float tv1 = 0, float tu2 = 1, float tv2 = 1);
    // Re-creates what the device lost; called again on "context_reset".
    virtual void render_context_reset();
    // One whole frame, presented.
    virtual void render() = 0;
    virtual ~Adventure_render();

    void color_fill(const float colour[4], int x1, int y1, int x2, int y2);
    // Writes depth z (0..1) into the depth image as a 16-bit colour.
    virtual void z_fill(float z, int x1, int y1, int x2, int y2);
    // The colour that stores depth z in a 16-bit (5-6-5) target: the
    // integer part of z x 65535 split into its red, green and blue bits.
    static void depth_to_colour(float z, float colour[4]);

    void set_near_plane(float near_plane);
    void set_far_plane(float far_plane);
    float get_near_plane() const { return m_near_plane; }
    float get_far_plane() const { return m_far_plane; }

    void set_shadow_render(bool on) { m_shadow_render = on; }
    bool get_shadow_render() const { return m_shadow_render; }
    void toggle_height_map_render() { m_height_map_render = !m_height_map_render; }
    void toggle_collision_map_render() { m_collision_map_render = !m_collision_map_render; }
    void toggle_character_path_render() { m_character_path_render = !m_character_path_render; }
    bool is_height_map_render() const { return m_height_map_render; }
    bool is_collision_map_render() const { return m_collision_map_render; }
    bool is_character_path_render() const { return m_character_path_render; }
    void reset_collision_map_render_data();

    // Clears the current target to black and presents it.
    void turn_screen_black();

    void set_light_count(int count);
    // Refused (logged) for an index outside 0-7.
    bool setup_light(int light_index, const Vector3& position, const Vector3& colour);
    void set_ambient_light(const Vector3& colour);
    // Nine spherical-harmonic coefficients per channel, for the character
    // drawn next.
    void set_irradiance(const float red[9], const float green[9], const float blue[9]);

    // Sets "g_transform_matrix" to map pixels of the doubled target to clip
    // space.
    void set_screen_transform();
    // Sets "g_transform_matrix" to map window pixels to clip space.
    void set_window_transform();
    // The current scene's camera transform as "g_transform_matrix".
    void set_transform(const Matrix& transform);

    // The shadows of the models that are visible and cast one, each lit by
    // the current scene's light setup at its box's centre: "standard" draws
    // into the shadow map and "water" draws nothing meanwhile. Between the
    // scene's begin_render and end_render, into the current target.
    void render_shadows(const std::vector<Granny_object*>& objects);
    // One model's shadow step: the shadow map seen from the light, then the
    // volume its box sweeps away from the light, darkening what lies in it.
    // `light_direction` points towards the light.
    void render_shadow(Granny_object& object, const Vector3& light_direction, const Vector3& light_colour);
    // The light a model at `position` casts its shadow from (`direction`
    // points towards it) and the colour its shadow leaves: the scene's light
    // setup there; without a scene the light of a scene without a volume.
    static void shadow_light(Adventure_scene* scene, const Vector3& position, Vector3& direction,
                             Vector3& colour);
    // The light-space projection of a world box seen along -light_direction:
    // its x and y span -1..1, its depth 0..1. False for a flat box.
    static bool shadow_projection(const Vector3& light_direction, const Vector3& min, const Vector3& max,
                                  Matrix& projection);
    // The 24 triangles (72 corners) of the solid a box sweeps when moved by
    // 10000 d (d = -light_direction), each wound so that its normal points
    // into the solid.
    static void shadow_volume(const Vector3& light_direction, const Vector3& min, const Vector3& max,
                              Vector3 corners[72]);
    // Whether the scene's cloud shadows draw: a scale with a first component
    // other than 0, a camera, and the noise picture.
    bool scene_cloud_draws(const Adventure_scene* scene) const;
    // Darkens the whole current target by the scene's drifting clouds.
    void render_scene_cloud(const Adventure_scene* scene);

    // The debug overlays of the current scene's walk maps.
    void render_height_map();
    void render_collision_map();
    // The path the scene's first character walks, a red line at ground
    // height; nothing while it stands.
    void render_character_path();

    Render_context* get_render_context() const { return m_render_context; }
    Texture* get_charset() const { return m_charset.get(); }
    Texture* get_noise() const { return m_noise.get(); }
    Texture* get_shadow_map() const { return m_shadow_map.get(); }

    // Draws one quad through every pass of the effect with the vertex order
    // of the 2-D operations; positions (x, y, z, w) as given per corner.
    void draw_quad(Effect* effect, const float positions[4][4], float tu1, float tv1, float tu2, float tv2);

protected:
    explicit Adventure_render(Render_context* render_context);

    Render_context* m_render_context;

private:
    void draw_screen_quad(Effect* effect, int x1, int y1, int x2, int y2, float tu1, float tv1, float tu2, float tv2);
    // Whether the quad puts one texel of the texture on each pixel of the
    // current texture target, texel centres on pixel centres.
    bool maps_texels_to_pixels(Texture* texture, int x1, int y1, int x2, int y2, float tu1, float tv1, float tu2,
                               float tv2);
    void register_vertex_types();
    void upload_lights();
    void update_depth_conversion();
    Effect* find_effect(const char* name);

    static Adventure_render* m_render;

    Effect* m_solid = nullptr;
    Effect* m_adventure_solid_dl = nullptr;
    Effect* m_color_fill = nullptr;
    Effect* m_alpha = nullptr;
    Effect* m_alpha_nearest = nullptr;
    Effect* m_premultiplied = nullptr;
    Effect* m_premultiplied_nearest = nullptr;
    Effect* m_solid_alpha_key = nullptr;
    Effect* m_color_fill_alpha_key = nullptr;
    Effect* m_vcolor_fill_alpha = nullptr;
    Effect* m_adventure_solid_irr = nullptr;
    Effect* m_shadow_map_effect = nullptr;
    Effect* m_shadows = nullptr;
    Effect* m_scene_cloud = nullptr;

    std::unique_ptr<Texture> m_charset;
    std::unique_ptr<Texture> m_noise;
    std::unique_ptr<Texture> m_shadow_map;
    std::unique_ptr<Depth_buffer> m_shadow_depth;

    float m_near_plane = 0.0f;
    float m_far_plane = 1.0f;

    static constexpr int k_max_lights = 8;
    float m_light_position[k_max_lights * 3] = {};
    float m_light_colour[k_max_lights * 3] = {};
    int m_light_count = 1;
    float m_ambient[3] = {0.1f, 0.1f, 0.1f};

    bool m_shadow_render = true;
    bool m_height_map_render = false;
    bool m_collision_map_render = false;
    bool m_character_path_render = false;

    std::vector<unsigned char> m_collision_map_data;
    int m_collision_map_data_length = 0;
};
