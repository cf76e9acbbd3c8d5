#include "adventure_scene_factory.h"
#include "render/render_group.h"
#include "scene/adventure_scene.h"
#include "scene/scene_manager.h"
#include "sprites/animated_sprite.h"
#include "sprites/scenery.h"
#include "sprites/sprite.h"
#include "tiny_scene.h"
#include "time/clocks.h"
#include "tolbek_render.h"

#include <stb/stb_image.h>

#include <cstring>
#include <functional>

using namespace scene_test;

namespace {

struct Pixel
{
    int r, g, b;
    bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream& operator<<(std::ostream& out, const Pixel& p)
{
    return out << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

// Draws a white quad into the scene at one depth, after the background, as
// a character would be.
class Depth_probe : public Renderable
{
public:
    Depth_probe(Texture* white, float z) : m_white(white), m_z(z) {}
    void render(Render_context*) override
    {
        Adventure_render* renderer = Adventure_render::get_instance();
        renderer->set_screen_transform();
        renderer->render_adventure_solid(m_white, m_z, 0, 0, 200, 200);
    }

private:
    Texture* m_white;
    float m_z;
};

class Tolbek_render_test : public Hub_test
{
protected:
    void SetUp() override
    {
        Hub_test::SetUp();
        m_render = Tolbek_render::init_instance(false);
        ASSERT_NE(m_render, nullptr);
        Game_hub::get_instance()->get_scene_manager()->set_scene_factory(&m_factory);
        Tiny_scene_writer::write("tiny", [this](const std::string& id, const std::string& content) {
            add_resource(id, content);
        });
        Game_hub::get_instance()->get_scene_manager()->set_current_scene("scenes/tiny");
        m_scene = dynamic_cast<Adventure_scene*>(Game_hub::get_instance()->get_scene_manager()->get_current_scene());
        ASSERT_NE(m_scene, nullptr);
    }

    // The depth image's 16-bit word at a pixel of the doubled grid.
    uint16_t depth_word(int x, int y)
    {
        Texture* image = m_render->get_depth_image();
        const Lock_pointer lock = image->lock(true);
        uint16_t word = 0;
        if (lock.data)
            std::memcpy(&word, static_cast<const uint8_t*>(lock.data) + y * lock.scanline_width + x * 2, 2);
        image->unlock();
        return word;
    }

    Pixel colour_at(int x, int y)
    {
        Texture* target = m_render->get_colour_target();
        const Lock_pointer lock = target->lock(true);
        Pixel pixel{-1, -1, -1};
        if (lock.data)
        {
            const uint8_t* p = static_cast<const uint8_t*>(lock.data) + y * lock.scanline_width + x * 4;
            pixel = Pixel{p[2], p[1], p[0]};
        }
        target->unlock();
        return pixel;
    }

    // The window as a screenshot, row by row (RGB).
    std::vector<uint8_t> screenshot()
    {
        const std::string name = m_data.path() + "/shot";
        EXPECT_TRUE(context()->screenshot(name, 100, 100, 0, 0, true));
        int w = 0, h = 0, channels = 0;
        unsigned char* pixels = stbi_load((name + ".png").c_str(), &w, &h, &channels, 3);
        EXPECT_EQ(w, 100);
        std::vector<uint8_t> result(pixels, pixels + (pixels ? w * h * 3 : 0));
        stbi_image_free(pixels);
        return result;
    }

    std::unique_ptr<Texture> white_texture()
    {
        std::unique_ptr<Texture> texture(context()->create_texture(4, 4, TF_A8R8G8B8, 0));
        const Lock_pointer lock = texture->lock(false);
        for (int y = 0; y < 4; ++y)
            std::memset(static_cast<uint8_t*>(lock.data) + y * lock.scanline_width, 0xFF, 16);
        texture->unlock();
        return texture;
    }

    Adventure_scene_factory m_factory;
    Tolbek_render* m_render = nullptr;
    Adventure_scene* m_scene = nullptr;
};

} // namespace

TEST(Depth_colour, a_16_bit_depth_split_into_five_six_five_bits)
{
    struct Case
    {
        float z;
        float r, g, b;
    };
    const Case cases[] = {{1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0, 0, 0}, {0.5f, 15 / 31.0f, 63 / 63.0f, 31 / 31.0f}};
    for (const Case& c : cases)
    {
        float colour[4];
        Adventure_render::depth_to_colour(c.z, colour);
        EXPECT_NEAR(colour[0], c.r, 1e-6) << c.z;
        EXPECT_NEAR(colour[1], c.g, 1e-6) << c.z;
        EXPECT_NEAR(colour[2], c.b, 1e-6) << c.z;
        EXPECT_EQ(colour[3], 0.0f);
    }
}

TEST_F(Tolbek_render_test, the_depth_image_holds_each_sprites_depth)
{
    // The depth image is drawn for frames that read it: here, to be shown.
    m_render->toggle_z_buffer_display();
    m_render->render();
    // Background 0.8, crate (scenery 100..140 x 60..100) 0.2.
    EXPECT_EQ(depth_word(10, 10), uint16_t(0.8f * 65535));
    EXPECT_EQ(depth_word(120, 80), uint16_t(0.2f * 65535));
    EXPECT_EQ(depth_word(99, 80), uint16_t(0.8f * 65535));
    EXPECT_EQ(depth_word(140, 80), uint16_t(0.8f * 65535));
    // Scrolled to the post, whose constant depth is a fill of 0.5.
    m_scene->set_scenery_offset(-200, -100);
    m_render->render();
    EXPECT_EQ(depth_word(104, 104), 32767);
    EXPECT_EQ(depth_word(98, 104), uint16_t(0.8f * 65535));
}

TEST_F(Tolbek_render_test, a_sprite_in_front_hides_what_lies_behind_it)
{
    std::unique_ptr<Texture> white = white_texture();
    Depth_probe probe(white.get(), 0.5f);
    Game_hub::get_instance()->get_render_group()->add(&probe);
    m_render->render();
    Game_hub::get_instance()->get_render_group()->remove(&probe);
    // The probe at depth 0.5 shows over the background (0.8) and is hidden
    // exactly by the crate (0.2), pixel for pixel.
    const Pixel white_pixel{255, 255, 255}, red{255, 0, 0};
    EXPECT_EQ(colour_at(10, 10), white_pixel);
    EXPECT_EQ(colour_at(99, 80), white_pixel);
    EXPECT_EQ(colour_at(100, 80), red);
    EXPECT_EQ(colour_at(139, 99), red);
    EXPECT_EQ(colour_at(140, 99), white_pixel);
    EXPECT_EQ(colour_at(139, 100), white_pixel);
}

TEST_F(Tolbek_render_test, the_window_shows_the_doubled_picture_scaled_down)
{
    std::vector<uint8_t> shot = screenshot();
    ASSERT_EQ(shot.size(), 100u * 100 * 3);
    auto at = [&](int x, int y) {
        const uint8_t* p = &shot[(y * 100 + x) * 3];
        return Pixel{p[0], p[1], p[2]};
    };
    // The crate covers window pixels 50..69 x 30..49.
    EXPECT_EQ(at(5, 5), (Pixel{0, 0, 255}));
    EXPECT_EQ(at(50, 30), (Pixel{255, 0, 0}));
    EXPECT_EQ(at(69, 49), (Pixel{255, 0, 0}));
    EXPECT_EQ(at(70, 49), (Pixel{0, 0, 255}));

    // Scrolled 40 scenery pixels to the right: the crate moves 20 window
    // pixels to the left.
    m_scene->set_scenery_offset(-40, 0);
    shot = screenshot();
    EXPECT_EQ(at(30, 30), (Pixel{255, 0, 0}));
    EXPECT_EQ(at(29, 30), (Pixel{0, 0, 255}));
    EXPECT_EQ(at(49, 49), (Pixel{255, 0, 0}));
    EXPECT_EQ(at(50, 49), (Pixel{0, 0, 255}));

    // The depth image instead: white-ish 0.8 and the crate's 0.2.
    m_render->toggle_z_buffer_display();
    shot = screenshot();
    EXPECT_GT(at(5, 5).r, at(35, 35).r);
}

// A scene that has not changed is not drawn again; any change draws it.
TEST_F(Tolbek_render_test, unchanged_scenes_keep_their_picture)
{
    std::unique_ptr<Texture> white = white_texture();
    Depth_probe probe(white.get(), 0.5f);
    m_render->render();
    EXPECT_EQ(colour_at(120, 80), (Pixel{255, 0, 0}));

    // Drawing over the picture behind the renderer's back stays unseen...
    Game_hub::get_instance()->get_render_group()->add(&probe);
    m_render->render();
    EXPECT_EQ(colour_at(10, 10), (Pixel{255, 255, 255}));
    // ... but the frame after it cleans the picture again.
    Game_hub::get_instance()->get_render_group()->remove(&probe);
    m_render->render();
    EXPECT_EQ(colour_at(10, 10), (Pixel{0, 0, 255}));

    struct Change
    {
        const char* name;
        std::function<void()> apply;
        int x, y;
        Pixel expected;
    };
    Scenery* scenery = m_scene->get_scenery();
    const Change changes[] = {
        {"crate off", [&] { scenery->disable_sprite("crate"); }, 120, 80, {0, 0, 255}},
        {"crate on", [&] { scenery->enable_sprite("crate"); }, 120, 80, {255, 0, 0}},
        {"crate moved", [&] { scenery->get_sprite("crate")->set_position(0, 0); }, 10, 10, {255, 0, 0}},
        {"scrolled", [&] { m_scene->set_scenery_offset(-10, 0); }, 35, 10, {0, 0, 255}},
        {"crate removed", [&] { scenery->remove_sprite("crate"); }, 10, 10, {0, 0, 255}},
    };
    for (const Change& change : changes)
    {
        change.apply();
        m_render->render();
        EXPECT_EQ(colour_at(change.x, change.y), change.expected) << change.name;
    }
}

TEST_F(Tolbek_render_test, only_layers_keeps_the_last_scene_picture)
{
    m_render->render();
    m_scene->set_scenery_offset(-40, 0);
    m_render->only_render_layers(true);
    std::vector<uint8_t> shot = screenshot();
    // The crate stays where the last scene pass drew it.
    EXPECT_EQ(shot[(30 * 100 + 50) * 3], 255);
}

TEST_F(Tolbek_render_test, overlays_draw_the_walk_maps_or_say_what_is_missing)
{
    m_render->toggle_height_map_render();
    m_render->toggle_collision_map_render();
    m_render->render();
    EXPECT_FALSE(log_contains("no height map set"));
    auto* other = dynamic_cast<Adventure_scene*>(
        Game_hub::get_instance()->get_scene_manager()->get_scene("scenes/main_menu"));
    ASSERT_NE(other, nullptr);
    Game_hub::get_instance()->get_scene_manager()->set_current_scene("scenes/main_menu");
    m_render->render();
    EXPECT_TRUE(log_contains("no height map set"));
}

TEST_F(Tolbek_render_test, lights_take_eight_indices)
{
    EXPECT_TRUE(m_render->setup_light(7, Vector3(1, 2, 3), Vector3(1, 1, 1)));
    EXPECT_FALSE(m_render->setup_light(8, Vector3(1, 2, 3), Vector3(1, 1, 1)));
    EXPECT_TRUE(log_contains("Assertion failed! (light_index &gt;= 0 &amp;&amp; light_index &lt; 8).") ||
                log_contains("Assertion failed! (light_index >= 0 && light_index < 8)."));
    // Equal planes leave the depth conversion as it was.
    m_render->set_near_plane(m_render->get_far_plane());
    m_render->render();
}

// Sprite tiles go one texel to a pixel, where reading the texel unfiltered
// draws the same picture; any other alpha quad keeps bilinear filtering.
TEST_F(Tolbek_render_test, alpha_quads_are_filtered_unless_each_pixel_is_one_texel)
{
    // Two texels across: black, white.
    std::unique_ptr<Texture> stripes(context()->create_texture(2, 1, TF_A8R8G8B8, 0));
    const Lock_pointer lock = stripes->lock(false);
    const uint8_t texels[8] = {0, 0, 0, 255, 255, 255, 255, 255};
    std::memcpy(lock.data, texels, sizeof texels);
    stripes->unlock();

    Render_context* c = context();
    c->set_render_target(m_render->get_colour_target());
    c->set_depth_buffer(nullptr);
    c->begin_render();
    m_render->set_screen_transform();
    m_render->render_alpha(stripes.get(), 0, 0, 2, 1);
    m_render->render_alpha(stripes.get(), 10, 0, 18, 1);
    // Units of two pixels: the same numbers magnify the texture.
    const float width = static_cast<float>(m_render->get_colour_target()->get_width());
    const float height = static_cast<float>(m_render->get_colour_target()->get_height());
    m_render->set_transform(Matrix(4 / width, 0, 0, 0, 0, -4 / height, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1));
    m_render->render_alpha(stripes.get(), 20, 10, 22, 11);
    c->end_render();
    c->set_render_target(nullptr);

    EXPECT_EQ(colour_at(0, 0), (Pixel{0, 0, 0}));
    EXPECT_EQ(colour_at(1, 0), (Pixel{255, 255, 255}));
    struct Case
    {
        int x, y;
        const char* what;
    };
    const Case blended[] = {{13, 0, "stretched four times"}, {14, 0, "stretched four times"},
                            {41, 20, "under another transform"}, {42, 20, "under another transform"}};
    for (const Case& b : blended)
    {
        const Pixel p = colour_at(b.x, b.y);
        EXPECT_GT(p.r, 0) << b.what << " at " << b.x;
        EXPECT_LT(p.r, 255) << b.what << " at " << b.x;
    }
}

// Cloud shadows darken the painted scene by the noise picture and drift with
// game time, so a scene under clouds is drawn every frame; a cloud scale of 0
// or shadows turned off draw none.
TEST_F(Tolbek_render_test, scene_clouds_darken_the_picture_and_drift)
{
    // Noise of black and white 4 x 4 blocks, for a renderer made anew.
    add_resource("graphics/common/noise.dds", dxt1_picture(16, 16, [](int bx, int by) {
                     return (bx + by) % 2 ? dxt1_block(0xFFFF, 0xFFFE) : dxt1_block(0x0000, 0x0000);
                 }));
    Adventure_render::release();
    m_render = Tolbek_render::init_instance(false);
    ASSERT_NE(m_render, nullptr);

    // The background left of the crate (the target is 200 x 200): blue.
    auto picture = [&] {
        std::vector<Pixel> pixels;
        for (int y = 0; y < 200; y += 8)
            for (int x = 0; x < 100; x += 4)
                pixels.push_back(colour_at(x, y));
        return pixels;
    };
    m_scene->set_scene_cloud(Vector3(1, 0, 0), Vector3(0.05f, 0.05f, 0.05f));
    g_game_time = 0.0;
    m_render->render();
    const std::vector<Pixel> first = picture();
    int darkened = 0;
    for (const Pixel& p : first)
    {
        EXPECT_EQ(p.r, 0);
        EXPECT_GE(p.b, 215);
        darkened += p.b < 250;
    }
    EXPECT_GT(darkened, 0);
    g_game_time = 10.0;
    m_render->render();
    EXPECT_NE(picture(), first);

    const std::vector<Pixel> clear(first.size(), Pixel{0, 0, 255});
    m_scene->set_scene_cloud(Vector3(1, 0, 0), Vector3(0, 0.05f, 0.05f));
    m_render->render();
    EXPECT_EQ(picture(), clear);
    m_scene->set_scene_cloud(Vector3(1, 0, 0), Vector3(0.05f, 0.05f, 0.05f));
    m_render->set_shadow_render(false);
    m_render->render();
    EXPECT_EQ(picture(), clear);
    g_game_time = 0.0;
}

// A sprite that changes (an animation's frame, a move) is drawn anew only
// where it was and is; the picture equals one drawn whole.
TEST_F(Tolbek_render_test, changed_sprites_mend_the_kept_picture_in_place)
{
    auto picture = [&] {
        std::vector<Pixel> pixels;
        for (int y = 0; y < 200; y += 2)
            for (int x = 0; x < 200; x += 2)
                pixels.push_back(colour_at(x, y));
        return pixels;
    };
    m_render->render();
    Scenery* scenery = m_scene->get_scenery();
    scenery->get_sprite("crate")->set_position(20, 30);
    m_render->render();
    EXPECT_EQ(colour_at(30, 40), (Pixel{255, 0, 0}));
    EXPECT_EQ(colour_at(120, 80), (Pixel{0, 0, 255}));
    const std::vector<Pixel> mended = picture();
    Adventure_render::release();
    m_render = Tolbek_render::init_instance(false);
    ASSERT_NE(m_render, nullptr);
    m_render->render();
    EXPECT_EQ(picture(), mended);
}

// An animated sprite has no place of its own: its next frame is mended where
// the frames it showed and shows lie, as the gulls of the harbour need.
TEST_F(Tolbek_render_test, an_animation_frame_is_mended_where_its_frames_lie)
{
    add_resource("a/flap.asprite", "[sprite]\ntype=ANIMATION\n[animation]\nframes=2\nframe_time=0.2\nplaying=false\n");
    for (int i = 0; i < 2; ++i)
    {
        const std::string frame = "a/flap_000" + std::to_string(i);
        add_resource(frame + ".sprite", sprite_manifest("SPRITE_WITHOUT_Z", 16, 16,
                                                        "offset_x=" + std::to_string(20 + 60 * i) + "\noffset_y=120\n"));
        add_resource(frame + ".dds", dxt1_solid(16, 16, 0x07E0));
    }
    auto* flap = new Animated_sprite("a/flap.asprite", "flap");
    flap->commit_texture_data();
    ASSERT_TRUE(flap->is_valid()) << log_text();
    m_scene->get_scenery()->add_sprite(flap);

    const Pixel green{0, 255, 0}, blue{0, 0, 255};
    m_render->render();
    EXPECT_EQ(colour_at(28, 128), green);
    EXPECT_EQ(colour_at(88, 128), blue);
    flap->set_current_frame(1);
    m_render->render();
    EXPECT_EQ(colour_at(28, 128), blue);
    EXPECT_EQ(colour_at(88, 128), green);

    const std::vector<Scenery::Sprite_picture_state> states = m_scene->get_scenery()->get_picture_states();
    const Scenery::Sprite_picture_state& shown = states.back();
    EXPECT_EQ(std::vector<int>({shown.x, shown.y, shown.width, shown.height}), std::vector<int>({80, 120, 16, 16}));
}
