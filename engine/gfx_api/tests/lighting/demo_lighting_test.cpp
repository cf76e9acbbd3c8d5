// The demo's baked light (tools/scenes/irradiance_bake.py): every walkable
// spot lies in its location's volume and is lit, and the lights of the
// lantern room brighten the normals that face them.

#include "lighting/irradiance_volume.h"

#include "config/config_file.h"
#include "directory_registry.h"
#include "maps/area_map.h"
#include "maps/heightmap.h"
#include "scene/adventure_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Scene folders under game/scenes; the first test reads each one's scene manifest, then its
// volume, area map and height map from the ids that manifest gives.
const char* const k_locations[] = {"harbour", "path", "lantern_room"};
// The lantern room's hand lantern and the middle of its great lamp (engine cm).
const Vector3 k_lantern(-240, -160, 120);
const Vector3 k_lamp(0, 0, 160);

// Rec. 709 luminance weights turn a lit colour into one brightness, so two normals can be compared
// by a single number.
float luminance(const Vector3& rgb)
{
    return 0.2126f * rgb.x + 0.7152f * rgb.y + 0.0722f * rgb.z;
}

// Normalises a copy, so callers can pass a temporary such as `towards * -1.0f` and keep the
// original vector.
Vector3 unit(const Vector3& v)
{
    Vector3 u = v;
    u.normalize();
    return u;
}

// The light a white surface facing `normal` gets at `point`.
float light_towards(const Irradiance_volume& volume, const Vector3& point, const Vector3& normal)
{
    Irradiance_sample sample;
    // EXPECT, not ASSERT, because gtest's ASSERT cannot sit in a function that returns a value; a
    // point outside the volume marks the test failed but still yields a luminance.
    EXPECT_TRUE(volume.sample(point, sample)) << point.x << ", " << point.y << ", " << point.z;
    return luminance(Irradiance_volume::evaluate(sample, unit(normal)));
}

class Demo_lighting : public ::testing::Test
{
protected:
    // Roots resource lookup at the demo's game folder for the fixture's lifetime, so ids such as
    // "scenes/lantern_room/irradiance.irr" load the baked files.
    Directory_registry m_registry{ENGINE_SOURCE_DIR "/game"};
};

} // namespace

TEST_F(Demo_lighting, every_walkable_spot_lies_in_its_locations_volume_and_is_lit)
{
    for (const char* name : k_locations)
    {
        SCOPED_TRACE(name);
        const std::string folder = std::string("scenes/") + name;
        Config_file manifest;
        ASSERT_TRUE(manifest.read_file(std::string(ENGINE_SOURCE_DIR) + "/game/" + folder + "/scene"));
        Irradiance_volume volume;
        ASSERT_TRUE(volume.load(manifest.get_value("lighting.resource_id")));

        Area_map walls;
        ASSERT_TRUE(walls.load_area_file(manifest.get_value("area_maps.ground")));
        Heightmap ground;
        ASSERT_TRUE(ground.load_heightmap(manifest.get_value("height_maps.ground")));
        const float left = manifest.get_value_float("ground.left"), top = manifest.get_value_float("ground.top");
        const float right = manifest.get_value_float("ground.right");
        const float bottom = manifest.get_value_float("ground.bottom");
        // Both maps get the same ground rectangle from the manifest, so a cell's world position
        // from the area map is the spot whose height the heightmap returns.
        walls.set_bounds(left, top, right, bottom);
        ground.set_bounds(left, top, right, bottom);
        ground.set_min_max(manifest.get_value_float("ground.min"), manifest.get_value_float("ground.max"));

        int spots = 0;
        // A stride of 5 in each direction visits one cell in 25, keeping the walk short while
        // still covering the whole floor.
        for (int iy = 0; iy < walls.get_height(); iy += 5)
            for (int ix = 0; ix < walls.get_width(); ix += 5)
            {
                // Only cells whose area value is 0 are treated as walkable here.
                if (walls.get_element(ix, iy) != 0)
                    continue;
                float x = 0, y = 0;
                walls.to_world(ix, iy, x, y);
                // Each spot is checked at three heights above its ground, in engine cm.
                for (float above : {20.0f, 90.0f, 180.0f})
                {
                    const Vector3 point(x, y, ground.get_height(x, y) + above);
                    Irradiance_sample sample;
                    ASSERT_TRUE(volume.sample(point, sample)) << x << ", " << y << ", " << point.z;
                    // Lit from some side (nine coefficients ring: a strong
                    // light may leave the opposite side below zero).
                    float brightest = 0.0f;
                    for (const Vector3& normal : {Vector3(1, 0, 0), Vector3(-1, 0, 0), Vector3(0, 1, 0),
                                                  Vector3(0, -1, 0), Vector3(0, 0, 1)})
                        brightest = std::max(brightest, luminance(Irradiance_volume::evaluate(sample, normal)));
                    EXPECT_GT(brightest, 0.05f);
                    const Vector3 colour = Irradiance_volume::light_colour(sample);
                    for (float c : {colour.x, colour.y, colour.z})
                        EXPECT_TRUE(c >= 0.0f && c <= 1.0f) << c;
                    // The blended light direction must come back normalised, whatever corners were
                    // mixed.
                    EXPECT_NEAR(sample.light_direction.dot(sample.light_direction), 1.0f, 1e-4f);
                }
                ++spots;
            }
        // More than 20 spots per location, so a map that loads nearly empty cannot pass by
        // checking nothing.
        EXPECT_GT(spots, 20);
    }
}

TEST_F(Demo_lighting, the_hand_lantern_lights_what_faces_it_and_casts_the_shadows)
{
    Adventure_scene scene("scenes/lantern_room");
    ASSERT_TRUE(scene.load_irradiance("scenes/lantern_room/irradiance.irr"));
    const Irradiance_volume& volume = *scene.get_irradiance_volume();
    for (const Vector3& point : {Vector3(-120, -60, 100), Vector3(-200, 20, 90), Vector3(-60, -200, 120)})
    {
        SCOPED_TRACE(std::to_string(point.x) + ", " + std::to_string(point.y));
        const Vector3 towards = k_lantern - point;
        // The lit side must be more than twice as bright as the opposite side.
        EXPECT_GT(light_towards(volume, point, towards), 2.0f * light_towards(volume, point, towards * -1.0f));

        Vector3 direction, colour;
        scene.get_light_setup(direction, colour, point);
        const Vector3 flat = unit(Vector3(towards.x, towards.y, 0));
        // Only the horizontal part is compared: a dot product above 0.9 keeps the light within
        // about 26 degrees of the lantern's bearing.
        EXPECT_GT(unit(Vector3(direction.x, direction.y, 0)).dot(flat), 0.9f);
        // Light from above: z is raised to 0.7 before the vector is made unit.
        EXPECT_GT(direction.z, 0.5f);
        EXPECT_LT(luminance(colour), 0.9f) << "a shadow that shows";
    }
}

TEST_F(Demo_lighting, the_burning_lamp_brightens_what_faces_it)
{
    Irradiance_volume dark, lit;
    ASSERT_TRUE(dark.load("scenes/lantern_room/irradiance.irr"));
    ASSERT_TRUE(lit.load("scenes/lantern_room/irradiance_lamp_lit.irr"));
    // Steps of 0.785 (about a quarter of pi) give eight points, 0 to about 5.5, on a circle of
    // radius 140 around the lamp, 30 below its centre; the next step, 6.28, stops the loop.
    for (float angle = 0.0f; angle < 6.2f; angle += 0.785f)
    {
        const Vector3 point(140 * std::cos(angle), 140 * std::sin(angle), 130);
        SCOPED_TRACE(angle);
        const Vector3 towards = k_lamp - point;
        // The gain is the same point and normal read from both bakes, so light shared by the two
        // files cancels out.
        const float gain_facing = light_towards(lit, point, towards) - light_towards(dark, point, towards);
        const float gain_away = light_towards(lit, point, towards * -1.0f) - light_towards(dark, point, towards * -1.0f);
        EXPECT_GT(gain_facing, 0.02f);
        EXPECT_GT(gain_facing, 2.0f * gain_away);
    }
}
