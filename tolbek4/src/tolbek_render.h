#pragma once

#include "device/render_context.h"
#include "render/adventure_render.h"
#include "sprites/scenery.h"

#include <algorithm>
#include <cstdint>
#include <memory>

class Adventure_scene;
class Depth_buffer;
class Texture;

// The game's frame: the current adventure scene drawn at twice the window's
// width and height into off-screen targets (a colour target with a depth
// buffer, and a colour-encoded 16-bit depth image of the background), then
// scaled down onto the back buffer by the "anti_aliasing" effect, with the
// on-screen display and the user interface's texture layers over it. It
// also draws the frame again for screenshots.
class Tolbek_render : public Adventure_render, public Frame_renderer
{
public:
    // Creates the instance on the game hub's render context and registers it
    // as the context's frame renderer. The flag is kept for the caller.
    static Tolbek_render* init_instance(bool plugin);
    // The instance as the game's renderer; null (logged) without one.
    static Tolbek_render* get_tolbek_instance();
    ~Tolbek_render() override;

    void render_context_reset() override;
    void render() override;
    void render_frame(bool with_texture_layers) override;

    // `update` of the current scene.
    void update(float elapsed);
    void toggle_z_buffer_display() { m_show_depth_image = !m_show_depth_image; }
    // Skips the scene passes: the last scene picture stays under the layers.
    void only_render_layers(bool only_layers) { m_only_layers = only_layers; }
    bool get_plugin_flag() const { return m_plugin; }

    Texture* get_colour_target() const { return m_colour_target.get(); }
    Texture* get_depth_image() const { return m_depth_image.get(); }
    // With true every frame draws the whole scene, as it would without the
    // kept picture (for comparisons and benchmarks).
    void draw_whole_frames(bool whole) { m_draw_whole_frames = whole; }

private:
    // What decides the scene passes' pictures; equal keys draw equal
    // pictures.
    struct Picture_key
    {
        const void* scene = nullptr;
        const void* scenery = nullptr;
        uint64_t signature = 0;
        int offset_x = 0;
        int offset_y = 0;
        bool close_up = false;

        bool operator==(const Picture_key& o) const
        {
            return scene == o.scene && scenery == o.scenery && signature == o.signature &&
                   offset_x == o.offset_x && offset_y == o.offset_y && close_up == o.close_up;
        }
        bool operator!=(const Picture_key& o) const { return !(*this == o); }
    };

    // A rectangle of the doubled target, x0 and y0 included, x1 and y1 not.
    struct Rect
    {
        int x0 = 0;
        int y0 = 0;
        int x1 = 0;
        int y1 = 0;

        bool empty() const { return x1 <= x0 || y1 <= y0; }
        bool overlaps(const Rect& other) const
        {
            return std::max(x0, other.x0) < std::min(x1, other.x1) && std::max(y0, other.y0) < std::min(y1, other.y1);
        }
        void add(const Rect& other);
    };

    Tolbek_render(Render_context* render_context, bool plugin);
    void render_scene_passes();
    // Where the scenery's picture under `key` differs from the last one
    // drawn: the rectangles of the sprites that changed, when only sprites
    // changed (an animation's frame); the whole target otherwise.
    Rect scenery_change(const Picture_key& key, const std::vector<Scenery::Sprite_picture_state>& states) const;
    Rect whole_target() const;
    // The frame of a scene whose only change is its characters: the kept
    // picture of the scenery is restored where they (and their shadows)
    // were and are, and they are drawn there.
    void render_character_frame(Adventure_scene* scene);
    // The scenery's picture into the kept texture, whole or within `part`.
    void keep_scenery_picture(Adventure_scene* scene, const Rect* part = nullptr);
    // Where the scene's characters and their shadows may draw this frame;
    // the whole target when that cannot be told.
    Rect character_area(Adventure_scene& scene);
    // The shadows of the scene's visible characters that cast one.
    void render_character_shadows(Adventure_scene* scene);
    // The whole depth image, or only within `part`.
    void render_depth_image(Adventure_scene* scene, const Rect* part = nullptr);
    // `more_than_scenery`: something besides the scenery is drawn, which
    // may test depth. With `part`, only that part is drawn.
    void render_colour_pass(Adventure_scene* scene, bool more_than_scenery, const Rect* part = nullptr);
    void compose(bool with_texture_layers);

    std::unique_ptr<Texture> m_colour_target;
    std::unique_ptr<Texture> m_depth_image;
    std::unique_ptr<Depth_buffer> m_depth_buffer;
    Effect* m_anti_aliasing = nullptr;
    bool m_show_depth_image = false;
    bool m_only_layers = false;
    bool m_plugin;
    // The targets hold the scene drawn under this key (valid), and whether
    // the frame that drew them drew more than the scenery.
    Picture_key m_drawn_key;
    std::vector<Scenery::Sprite_picture_state> m_drawn_states;
    bool m_picture_valid = false;
    bool m_drew_more_than_scenery = false;
    // The depth image is drawn only for frames that read it (something drawn
    // into the scene at a depth, or the depth image shown); until then it
    // may lag behind the colour picture.
    bool m_depth_image_valid = false;
    // Parts where the scenery changed since the depth image and the kept
    // picture were drawn (while they are valid otherwise).
    Rect m_depth_change;
    Rect m_kept_change;
    // The scenery's picture without characters, for the kept key, and the
    // part of the colour target that differs from it (the characters of the
    // last frame drawn over it); the whole target when unknown.
    std::unique_ptr<Texture> m_kept_picture;
    bool m_kept_valid = false;
    Rect m_drawn_over;
    bool m_draw_whole_frames = false;
};
