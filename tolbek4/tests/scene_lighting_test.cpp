// An adventure scene's irradiance volume: loaded from the manifest by its
// task or by load_irradiance, asked for the light of shadows, handed to the
// renderer for the models drawn into the scene.

#include "adventure_scene_factory.h"
#include "lighting/irradiance_file.h"
#include "lighting/irradiance_volume.h"
#include "recording_render.h"
#include "scene/adventure_scene.h"
#include "scene/scene_manager.h"
#include "tiny_scene.h"

#include <cmath>

using namespace irradiance_test;
using namespace scene_test;

namespace {

// The cell's box runs 40 x 30 around the origin and from z 0 to 10. So (5, 5, 5) and (0, 0, 5) lie
// inside it, while (5, 5, 50) lies above it.
const Vector3 k_low(-20, -15, 0);
const Vector3 k_high(20, 15, 10);

// One cell over the tiny scene's ground whose eight corners share `sample`.
std::string uniform_volume(const Irradiance_sample& sample)
{
    // All eight corner indices are 0, so every corner reads the one sample added first, and the
    // light is the same anywhere in the cell.
    Volume_file file;
    file.sample(sample);
    file.cell(false, k_low, k_high, std::vector<uint32_t>(8, 0));
    return file.bytes();
}

// Light from a low angle along x: its z is raised to 0.7. Shadows keep
// (0.4, 0.6) of red and green; blue has no weight and keeps all.
Irradiance_sample low_light()
{
    // Going by the apply test's comment, numbered_sample(2) gives red coefficients L0..L8 the
    // values 2..10. The fields set below replace only the direction and shadow colour.
    Irradiance_sample s = numbered_sample(2);
    s.light_direction = Vector3(1, 0, 0.2f);
    s.weighted_colour = Vector3(0.2f, 0.3f, 0.4f);
    s.colour_weight = Vector3(0.5f, 0.5f, 0.0f);
    return s;
}

void expect_vector(const Vector3& actual, const Vector3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// This is (1, 1, 1) normalised, the direction the tests expect wherever no volume applies.
const Vector3 k_diagonal(0.57735026f, 0.57735026f, 0.57735026f);

class Scene_lighting_test : public Hub_test
{
protected:
    void SetUp() override
    {
        Hub_test::SetUp();
        m_render = new Recording_render();
        // Scenes the manager makes from here on come from m_factory, a member that lives as long
        // as the fixture.
        manager()->set_scene_factory(&m_factory);
    }

    Scene_manager* manager() { return Game_hub::get_instance()->get_scene_manager(); }

    // The tiny scene's resources are written with `extra` passed to the writer, then the scene is
    // made current. The tests pass a [lighting] section as `extra`. The dynamic_cast returns null
    // if the current scene is not an Adventure_scene.
    Adventure_scene* current(const std::string& name, const std::string& extra)
    {
        Tiny_scene_writer::write(name, [this](const std::string& id, const std::string& content) {
            add_resource(id, content);
        }, extra);
        manager()->set_current_scene("scenes/" + name);
        return dynamic_cast<Adventure_scene*>(manager()->get_current_scene());
    }

    Adventure_scene_factory m_factory;
    Recording_render* m_render = nullptr;
};

} // namespace

TEST_F(Scene_lighting_test, the_manifests_volume_lights_shadows_until_the_scene_unloads)
{
    // The volume must be added before the scene is entered, because the [lighting] section of the
    // manifest names it. The log check confirms it was queued as a load task with priority 10000.
    add_resource("scenes/lit/light.irr", uniform_volume(low_light()));
    Adventure_scene* scene = current("lit", "[lighting]\nresource_id=scenes/lit/light.irr\n");
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->get_irradiance_volume(), nullptr);
    EXPECT_TRUE(log_contains("load_task scene: scenes/lit, resource: scenes/lit/light.irr, prio: 10000"));

    Vector3 direction, colour;
    scene->get_light_setup(direction, colour, Vector3(5, 5, 5));
    // The blended direction is unit length before z is raised.
    const float x = 1.0f / std::sqrt(1.04f);
    expect_vector(direction, Vector3(x, 0, 0.7f) * (1.0f / std::sqrt(x * x + 0.49f)));
    expect_vector(colour, Vector3(0.4f, 0.6f, 1.0f));

    // Outside the volume: the direction of a scene without one, no shadow.
    scene->get_light_setup(direction, colour, Vector3(5, 5, 50));
    expect_vector(direction, k_diagonal);
    expect_vector(colour, Vector3(1, 1, 1));

    // Without any volume the shadow colour is grey 0.5. That differs from the white returned for a
    // point outside a loaded volume.
    scene->unload_resources();
    EXPECT_EQ(scene->get_irradiance_volume(), nullptr);
    scene->get_light_setup(direction, colour, Vector3(5, 5, 5));
    expect_vector(direction, k_diagonal);
    expect_vector(colour, Vector3(0.5f, 0.5f, 0.5f));
}

TEST_F(Scene_lighting_test, a_steep_light_keeps_its_direction)
{
    Irradiance_sample steep = low_light();
    // (0, -3, 4) has length 5, so it normalises to (0, -0.6, 0.8). Its z of 0.8 is already above
    // 0.7, so it is not raised.
    steep.light_direction = Vector3(0, -3, 4);
    add_resource("scenes/steep/light.irr", uniform_volume(steep));
    Adventure_scene* scene = current("steep", "[lighting]\nresource_id=scenes/steep/light.irr\n");
    Vector3 direction, colour;
    scene->get_light_setup(direction, colour, Vector3(0, 0, 0));
    expect_vector(direction, Vector3(0, -0.6f, 0.8f));
}

TEST_F(Scene_lighting_test, a_broken_volume_leaves_the_scene_without_one)
{
    // The first 100 bytes are not a whole volume. The scene still counts as loaded, logs the
    // failed assertion and falls back to the no-volume light.
    add_resource("scenes/dark/light.irr", uniform_volume(low_light()).substr(0, 100));
    Adventure_scene* scene = current("dark", "[lighting]\nresource_id=scenes/dark/light.irr\n");
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->is_resource_loaded());
    EXPECT_EQ(scene->get_irradiance_volume(), nullptr);
    EXPECT_TRUE(log_contains("Assertion failed! (result)."));
    Vector3 direction, colour;
    scene->get_light_setup(direction, colour, Vector3(0, 0, 5));
    expect_vector(direction, k_diagonal);
    expect_vector(colour, Vector3(0.5f, 0.5f, 0.5f));
}

TEST_F(Scene_lighting_test, load_irradiance_replaces_the_volume_or_leaves_none)
{
    Adventure_scene* scene = current("plain", "");
    EXPECT_EQ(scene->get_irradiance_volume(), nullptr);
    add_resource("scenes/plain/a.irr", uniform_volume(low_light()));
    add_resource("scenes/plain/broken.irr", "\x01\0\0\0");

    ASSERT_TRUE(scene->load_irradiance("scenes/plain/a.irr"));
    const Irradiance_volume* first = scene->get_irradiance_volume();
    ASSERT_NE(first, nullptr);
    Vector3 direction, colour;
    scene->get_light_setup(direction, colour, Vector3(0, 0, 5));
    expect_vector(colour, Vector3(0.4f, 0.6f, 1.0f));

    // A failed load drops the volume loaded before rather than keeping it. A missing resource does
    // the same.
    EXPECT_FALSE(scene->load_irradiance("scenes/plain/broken.irr"));
    EXPECT_EQ(scene->get_irradiance_volume(), nullptr);
    EXPECT_FALSE(scene->load_irradiance("scenes/plain/missing.irr"));
    EXPECT_EQ(scene->get_irradiance_volume(), nullptr);
}

// What the renderer's irradiance effect receives for the model drawn next.
TEST_F(Scene_lighting_test, models_get_the_volumes_light_at_their_centre_while_enabled)
{
    add_resource("scenes/lamp/light.irr", uniform_volume(numbered_sample(2)));
    Adventure_scene* scene = current("lamp", "[lighting]\nresource_id=scenes/lamp/light.irr\n");
    Effect* effect = context()->get_effect("adventure_solid_irr");
    ASSERT_NE(effect, nullptr);
    // This reads four floats of g_irradiance_a_r and keeps elements 0, 1 and 3; element 2 is not
    // checked.
    auto red_a = [&] {
        float values[4] = {};
        effect->get_float_array(effect->get_parameter_handle("g_irradiance_a_r"), values, 4);
        return Vector3(values[0], values[1], values[3]);
    };
    const float k = 1.7724539f;
    // Numerically c0 ≈ 0.2821, c1 ≈ 0.3257 and c3 ≈ 0.0788. The expected vector below is therefore
    // about (-1.629, -0.977, -0.067).
    const float c0 = 1 / (2 * k), c1 = std::sqrt(3.0f) / (3 * k), c3 = std::sqrt(5.0f) / (16 * k);

    scene->apply_irradiance(Vector3(0, 0, 5));
    // Red L0..L8 are 2..10: (-C1 L3, -C1 L1, C0 L0 - C3 L6).
    expect_vector(red_a(), Vector3(-c1 * 5, -c1 * 3, c0 * 2 - c3 * 8));

    scene->apply_irradiance(Vector3(0, 0, 50));
    // Outside the volume the effect receives zeros.
    expect_vector(red_a(), Vector3(0, 0, 0));

    // The model is applied inside the volume and then irradiance is disabled. Applying at z = 50
    // now leaves the inside values in place, which shows that apply changes nothing while
    // disabled. The standard link effect switches to the direct-light effect and back on
    // re-enabling.
    scene->apply_irradiance(Vector3(0, 0, 5));
    scene->enable_irradiance(false);
    EXPECT_EQ(context()->get_link_effect("standard"), "adventure_solid_dl");
    scene->apply_irradiance(Vector3(0, 0, 50));
    expect_vector(red_a(), Vector3(-c1 * 5, -c1 * 3, c0 * 2 - c3 * 8));
    scene->enable_irradiance(true);
    EXPECT_TRUE(scene->is_irradiance_enabled());
    EXPECT_EQ(context()->get_link_effect("standard"), "adventure_solid_irr");
}
