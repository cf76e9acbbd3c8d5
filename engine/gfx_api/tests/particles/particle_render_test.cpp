// Particle systems drawn through the demo's particle effects: the batches
// against a reference picture, the template kinds, and a system that
// outlives its render context.

#include "effects/effect_parameter.h"
#include "particles/particle_system.h"
#include "scene_test_support.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstdlib>

using namespace scene_test;

namespace {

// The 4:3 target matches the 200 by 150 world window that the orthographic matrix below maps onto
// it.
constexpr int k_width = 160;
constexpr int k_height = 120;

Curve_float constant_curve(float value)
{
    Curve_float curve;
    curve.set_knot_count(1);
    curve.set_knot(0, value, 0.0f);
    return curve;
}

// Two knots, from at time 0 and to at time 1. The systems below use it to spread the start size
// from 3 to 9 and the upward speed from 0.5 to 1.5.
Curve_float ramp(float from, float to)
{
    Curve_float curve;
    curve.set_knot_count(2);
    curve.set_knot(0, from, 0.0f);
    curve.set_knot(1, to, 1.0f);
    return curve;
}

class Particle_render : public Hub_test
{
protected:
    void SetUp() override
    {
        Hub_test::SetUp();
        // Only this target is drawn to and read back. It is an A8R8G8B8 render target, so draw()
        // can read four bytes per pixel.
        m_target.reset(context()->create_texture(k_width, k_height, TF_A8R8G8B8, Render_context::CTF_RENDER_TARGET));
        ASSERT_NE(m_target, nullptr);
        // World x -100..100, y -75..75 onto the target, z at mid depth;
        // the background's depth test passes everywhere.
        Effect* additive = context()->get_effect("particles_additive");
        // Row-major: _11 = 0.01 takes x = 100 to 1, _22 = 1/75 takes y = 75 to 1, the zero third
        // row drops z, and _43 = 0.5 puts every particle at depth 0.5.
        const Matrix orthographic(0.01f, 0, 0, 0, 0, 1.0f / 75.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 1);
        additive->set_matrix(additive->get_parameter_index("g_transform_matrix"), &orthographic._11);
        Effect* alpha = context()->get_effect("particles_alpha");
        // Both parameters are set by handle looked up by name on this context's effect, so a new
        // context needs them set again.
        alpha->set_float(alpha->get_parameter_handle("g_w_to_zb_space__scale"), 0.0f);
        alpha->set_float(alpha->get_parameter_handle("g_w_to_zb_space__translate"), -1.0f);
    }

    void TearDown() override
    {
        m_target.reset();
        Hub_test::TearDown();
    }

    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void. The box is scaled 80 by 10 and moved to y = -40, so spawns fall in x -80..80, y
    // -50..-30, near the bottom of the picture, and rise from there.
    std::unique_ptr<Particle_system> system(const char* effect, const char* texture, unsigned seed)
    {
        auto made = std::make_unique<Particle_system>();
        made->set_random_seed(seed);
        EXPECT_TRUE(made->set_effect(context()->get_effect(effect)));
        EXPECT_TRUE(made->get_effect_parameter()->set_parameter("p_texture", texture));
        Matrix emitter;
        emitter._11 = 80.0f, emitter._22 = 10.0f, emitter._33 = 1.0f;
        emitter._42 = -40.0f;
        made->set_emitter(Particle_system::EMITTER_BOX, emitter);
        made->set_initial_size(ramp(3.0f, 9.0f));
        made->set_initial_velocity(constant_curve(0.0f), ramp(0.5f, 1.5f), constant_curve(0.0f));
        made->set_particle_lifetime(2.0f);
        return made;
    }

    // Draws the systems on black and returns the target's pixels, R G B.
    std::vector<uint8_t> draw(const std::vector<Particle_system*>& systems)
    {
        // Clears to opaque black, then renders the systems in list order, so a later system is
        // blended over an earlier one.
        context()->set_render_target(m_target.get());
        context()->clear_render_target(0xFF000000u);
        context()->begin_render();
        for (Particle_system* s : systems)
            s->render(context());
        context()->end_render();
        // The default target is restored before the texture is locked for reading.
        context()->set_render_target(nullptr);
        std::vector<uint8_t> rgb;
        const Lock_pointer lock = m_target->lock(true);
        // An empty result makes the caller's size check fail instead of reading through a null
        // pointer.
        if (!lock.data)
            return rgb;
        for (int y = 0; y < k_height; ++y)
            for (int x = 0; x < k_width; ++x)
            {
                // Rows are stepped by scanline_width, which may be wider than k_width * 4 bytes.
                const uint8_t* p = static_cast<const uint8_t*>(lock.data) + y * lock.scanline_width + x * 4;
                // A8R8G8B8 is stored B, G, R, A in memory, so bytes 2, 1, 0 give R, G, B.
                rgb.insert(rgb.end(), {p[2], p[1], p[0]});
            }
        m_target->unlock();
        return rgb;
    }

    // A pixel counts as lit when its channel sum is over 30: (12, 10, 9) sums to 31 and counts,
    // but (10, 10, 10) does not. The bound i + 2 < size skips any partial triple.
    static int lit_pixels(const std::vector<uint8_t>& rgb)
    {
        int lit = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            lit += rgb[i] + rgb[i + 1] + rgb[i + 2] > 30;
        return lit;
    }

    std::unique_ptr<Texture> m_target;
};

} // namespace

TEST_F(Particle_render, flame_and_smoke_batches_look_as_their_reference_picture)
{
    // 300 flames (three batches of up to 120) with mirrored textures, and
    // smoke turning as it rises.
    auto flame = system("particles_additive", "graphics/particles/flame.dds", 11);
    flame->set_random_texcoord(true);
    flame->set_emitting_rate(constant_curve(150.0f));
    auto smoke = system("particles_alpha", "graphics/particles/smoke.dds", 12);
    smoke->set_emitting_rate(constant_curve(40.0f));
    smoke->set_force_heat_rotation(smoke->add_force(), 3.0f, 40.0f);
    smoke->set_force_drag(smoke->add_force(), 0.05f);
    for (int i = 0; i < 100; ++i)
    {
        flame->update(0.02f);
        smoke->update(0.02f);
    }
    // 150 a second over 100 updates of 0.02 s is 2 s, or 300 flames, all still inside their 2 s
    // lifetime.
    ASSERT_EQ(flame->get_particle_count(), 300);
    // Smoke first, so the additive flames are laid over it.
    const std::vector<uint8_t> drawn = draw({smoke.get(), flame.get()});
    ASSERT_EQ(drawn.size(), size_t(k_width * k_height * 3));

    // The shot is always written, so a failing run leaves the picture to inspect. With
    // ENGINE_UPDATE_REFERENCES set, it replaces the reference before the comparison, which then
    // passes.
    const std::string folder = std::string(ENGINE_BINARY_DIR) + "/particle-shots";
    System_info::create_directory(folder);
    const std::string shot = folder + "/flame_and_smoke.png";
    stbi_write_png(shot.c_str(), k_width, k_height, 3, drawn.data(), k_width * 3);
    const std::string reference = std::string(ENGINE_SOURCE_DIR) + "/engine/gfx_api/tests/data/particles.png";
    if (std::getenv("ENGINE_UPDATE_REFERENCES"))
        System_info::write_file(reference, System_info::read_file(shot));

    int width = 0, height = 0, channels = 0;
    // Asking stb for 3 channels returns RGB whatever the file holds, matching the layout of drawn.
    unsigned char* expected = stbi_load(reference.c_str(), &width, &height, &channels, 3);
    ASSERT_NE(expected, nullptr) << reference;
    ASSERT_EQ(width, k_width);
    ASSERT_EQ(height, k_height);
    long total = 0;
    int largest = 0;
    for (size_t i = 0; i < drawn.size(); ++i)
    {
        const int difference = std::abs(int(drawn[i]) - int(expected[i]));
        total += difference;
        largest = std::max(largest, difference);
    }
    stbi_image_free(expected);
    // The average per-channel difference must stay under 1 and no channel may differ by more than
    // 24. This allows small rasterising differences but not a changed picture.
    EXPECT_LT(double(total) / drawn.size(), 1.0) << "written to " << shot;
    EXPECT_LE(largest, 24) << "written to " << shot;
    // At least 1920 lit pixels, so a black drawing cannot pass against a black reference.
    EXPECT_GT(lit_pixels(drawn), k_width * k_height / 10);
}

TEST_F(Particle_render, trails_draw_ribbons_and_object_systems_draw_nothing)
{
    auto trail = system("particles_additive", "graphics/particles/flame.dds", 3);
    ASSERT_TRUE(trail->set_particle_type(Particle_system::PARTICLE_TRAIL));
    // 121 points would not fit in a batch of 120.
    EXPECT_FALSE(trail->set_particle_trail(121, 0.5f)) << "longer than a batch";
    ASSERT_TRUE(trail->set_particle_trail(8, 0.5f));
    trail->set_emitting_rate(constant_curve(20.0f));
    for (int i = 0; i < 40; ++i)
        trail->update(0.02f);
    EXPECT_GT(lit_pixels(draw({trail.get()})), 50);
    // Once the system has drawn, it holds per-context state, and the trail length can no longer
    // change.
    EXPECT_FALSE(trail->set_particle_trail(4, 0.5f)) << "after the first drawing";
    EXPECT_TRUE(log_contains("Assertion failed! (m_context_vars.empty())."));

    auto objects = system("particles_additive", "graphics/particles/flame.dds", 4);
    ASSERT_TRUE(objects->set_particle_type(Particle_system::PARTICLE_OBJECT));
    objects->set_emitting_rate(constant_curve(50.0f));
    objects->update(0.02f);
    // Object particles are not drawn by render(): the picture stays black, and the second draw's
    // assertion is looked for in the log.
    EXPECT_EQ(lit_pixels(draw({objects.get()})), 0);
    draw({objects.get()});
    EXPECT_TRUE(log_contains("Assertion failed! (m_particle_type != PARTICLE_OBJECT)."));

    // No effect is ever set, so render() reports m_effect and draws nothing.
    auto unready = std::make_unique<Particle_system>();
    unready->set_emitting_rate(constant_curve(50.0f));
    unready->update(0.02f);
    EXPECT_EQ(lit_pixels(draw({unready.get()})), 0);
    EXPECT_TRUE(log_contains("Assertion failed! (m_effect)."));
}

TEST_F(Particle_render, a_system_outliving_its_render_context_never_touches_it)
{
    auto flame = system("particles_additive", "graphics/particles/flame.dds", 5);
    flame->set_emitting_rate(constant_curve(50.0f));
    for (int i = 0; i < 20; ++i)
        flame->update(0.02f);
    EXPECT_GT(lit_pixels(draw({flame.get()})), 0);

    // The hub and its context go while the system lives on; a new hub's
    // context draws it again from scratch.
    m_target.reset();
    // The hub goes with its context, and the system updates with no context at all. The target is
    // dropped first because it was made by that context.
    Game_hub::release();
    flame->update(0.02f);
    ASSERT_NE(Game_hub::init_instance("scenetest", Host_window(), false), nullptr);
    m_target.reset(context()->create_texture(k_width, k_height, TF_A8R8G8B8, Render_context::CTF_RENDER_TARGET));
    // Effect and texture are set again from the new context's effect. The matrix is set again too,
    // because SetUp set it on the old context's effect.
    ASSERT_TRUE(flame->set_effect(context()->get_effect("particles_additive")));
    ASSERT_TRUE(flame->get_effect_parameter()->set_parameter("p_texture", "graphics/particles/flame.dds"));
    Effect* additive = context()->get_effect("particles_additive");
    const Matrix orthographic(0.01f, 0, 0, 0, 0, 1.0f / 75.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 1);
    additive->set_matrix(additive->get_parameter_index("g_transform_matrix"), &orthographic._11);
    EXPECT_GT(lit_pixels(draw({flame.get()})), 0);
    // After a reset the handles are taken again; render targets are made anew.
    context()->context_reset();
    m_target.reset(context()->create_texture(k_width, k_height, TF_A8R8G8B8, Render_context::CTF_RENDER_TARGET));
    EXPECT_GT(lit_pixels(draw({flame.get()})), 0);
    // Target before hub, and hub before system, so the system is destroyed only after its context
    // is gone.
    m_target.reset();
    Game_hub::release();
    flame.reset();
}
