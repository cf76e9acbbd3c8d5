// The demo's locations against the engine's cameras: the pictures were
// rendered in another program, so these tests check that the cameras in the
// scene manifests put known points of the 3-D scenes on the pixels where the
// renderer drew them, and that the depth pictures agree.

#include "scene/adventure_camera.h"
#include "scene/granny_camera_reader.h"

#include "config/config_file.h"
#include "core/system_info.h"
#include "dds_test_reader.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Scene files are found under this folder, joined with the scene id the marker file gives each
// location.
const std::string k_game = ENGINE_SOURCE_DIR "/game/";

// The points the scene generator marked on each location.
Config_file& markers()
{
    // The file is read only on the first call, but the check on the result runs on every call, so
    // a failed read fails each test that uses the markers.
    static Config_file file;
    static const bool read = file.read_file(ENGINE_SOURCE_DIR "/tools/scenes/camera_markers.conf");
    EXPECT_TRUE(read);
    return file;
}

// What one demo location needs: the marker name, the scene folder id, the scene manifest, the
// background sprite description and its depth picture.
struct Location
{
    std::string name;
    std::string scene_id;
    Config_file manifest;
    Config_file background;
    Dds_test_file depth;
};

Location load(const std::string& name)
{
    Location location;
    location.name = name;
    // The marker file maps each location to its scene folder through the key name.scene.
    location.scene_id = markers().get_value(name + ".scene");
    // Failed reads are reported without stopping, so loading goes on and the checks that use the
    // data fail instead.
    EXPECT_TRUE(location.manifest.read_file(k_game + location.scene_id + "/scene")) << name;
    EXPECT_TRUE(location.background.read_file(k_game + location.scene_id + "/background.sprite")) << name;
    EXPECT_TRUE(read_dds_test_file(k_game + location.scene_id + "/background_z.dds", location.depth)) << name;
    return location;
}

const char* const k_locations[] = {"harbour", "path", "lantern_room"};

// Continuous pixel coordinates (columns right, rows down from the top-left
// corner) of a screen point that shows the picture's range `width` x
// `height` from (left, top).
void to_pixel(const Vector4& screen, float left, float top, float width, float height, float& column, float& row)
{
    // x/w from -1 at the left edge to 1 at the right maps to 0..width after left; x/w = 0 with
    // width 2048 gives column left + 1024.
    column = left + (screen.x / screen.w + 1) / 2 * width;
    // y/w is flipped because rows grow downward: y/w = 1 gives row top and y/w = -1 gives row top
    // + height.
    row = top + (1 - screen.y / screen.w) / 2 * height;
}

// The depth picture's value between the four nearest pixel centres, at a
// pixel of the background's full size (`width` x `height`): backgrounds are
// kept as reduced copies, which the engine stretches back.
float depth_at(const Dds_test_file& depth, float width, float height, float column, float row)
{
    // One 16-bit word per depth-picture texel, in rows of depth.width words.
    const std::vector<uint16_t> words = dds_test_words(depth);
    // Scales the full-size pixel to depth texels and subtracts half a texel so whole numbers fall
    // on texel centres; column 5 of a 2048-wide background with a 1024-wide depth picture gives x
    // = 2.0.
    const float x = column * depth.width / width - 0.5f, y = row * depth.height / height - 0.5f;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    auto word = [&](int dx, int dy) {
        // Neighbours past the picture's edges take the edge texels.
        const int wx = std::clamp(x0 + dx, 0, int(depth.width) - 1), wy = std::clamp(y0 + dy, 0, int(depth.height) - 1);
        return float(words[size_t(wy) * depth.width + wx]);
    };
    // Bilinear mix of the four words, divided by 65535 to give a fraction from 0 to 1.
    return ((word(0, 0) * (1 - fx) + word(1, 0) * fx) * (1 - fy) + (word(0, 1) * (1 - fx) + word(1, 1) * fx) * fy) /
           65535.0f;
}

} // namespace

TEST(Demo_scenes, cameras_put_the_marked_points_where_they_were_rendered)
{
    for (const char* name : k_locations)
    {
        SCOPED_TRACE(name);
        Location location = load(name);
        Adventure_camera camera;
        // The manifest names which of its camera sections the scene uses, and that section sets
        // the camera.
        camera.set_from_manifest(location.manifest, location.manifest.get_value("adventure_scene.adventure_camera"));
        const float width = float(location.background.get_value_int("sprite.width"));
        const float height = float(location.background.get_value_int("sprite.height"));

        // Each marker has keys nameN_ style x, y, z, column and row under name.markerN_, counted
        // by name.markers.
        const int count = markers().get_value_int(std::string(name) + ".markers");
        EXPECT_GE(count, 3);
        for (int i = 0; i < count; ++i)
        {
            const std::string key = std::string(name) + ".marker" + std::to_string(i) + "_";
            const Vector3 point(markers().get_value_float(key + "x"), markers().get_value_float(key + "y"),
                                markers().get_value_float(key + "z"));
            Vector4 screen;
            camera.world_to_screen(&screen, Vector4(point.x, point.y, point.z, 1));
            float column = 0, row = 0;
            to_pixel(screen, 0, 0, width, height, column, row);
            EXPECT_NEAR(column, markers().get_value_float(key + "column"), 0.1f) << "marker " << i;
            EXPECT_NEAR(row, markers().get_value_float(key + "row"), 0.1f) << "marker " << i;

            // The depth picture holds the distance along the look vector
            // between the front and the back plane. Each texel of the reduced
            // copy holds the nearest of the four pixels it stands for, so a
            // surface's depth may come out up to a pixel's slope nearer.
            const float front = camera.get_frontplane_z(), back = camera.get_backplane_z();
            // The depth fraction is stretched linearly from the front plane to the back plane and
            // compared with screen.w, the depth along the look vector.
            EXPECT_NEAR(front + (back - front) * depth_at(location.depth, width, height, column, row), screen.w, 3.0f)
                << "marker " << i;
        }
    }
}

TEST(Demo_scenes, a_scrolled_harbour_keeps_its_points_on_their_pixels)
{
    Location harbour = load("harbour");
    const float width = float(harbour.background.get_value_int("sprite.width"));
    const float height = float(harbour.background.get_value_int("sprite.height"));
    // A 1024 x 768 window shows 2048 x 1536 picture pixels; the harbour is
    // wider, so it scrolls.
    const float shown_width = 2048, shown_height = 1536;
    // Only a background wider than the window scrolls; otherwise the last offset below would not
    // lie left of zero.
    ASSERT_GT(width, shown_width);

    // No scroll, 256 pixels, and the far right, where shown_width - width puts the background's
    // right edge at the window's right edge.
    for (float offset_x : {0.0f, -256.0f, shown_width - width})
    {
        Adventure_camera camera;
        camera.set_from_manifest(harbour.manifest, "camera");
        // The range the scene gives its camera for a scenery offset.
        camera.set_camera_range(-offset_x / width, (shown_width - offset_x) / width, 1 - shown_height / height, 1);
        for (int i = 0; i < markers().get_value_int("harbour.markers"); ++i)
        {
            const std::string key = "harbour.marker" + std::to_string(i) + "_";
            Vector4 screen;
            camera.world_to_screen(&screen, Vector4(markers().get_value_float(key + "x"),
                                                    markers().get_value_float(key + "y"),
                                                    markers().get_value_float(key + "z"), 1));
            float column = 0, row = 0;
            // Passing -offset_x as left turns a window position back into a picture column, so the
            // markers keep their full-picture coordinates.
            to_pixel(screen, -offset_x, 0, shown_width, shown_height, column, row);
            EXPECT_NEAR(column, markers().get_value_float(key + "column"), 0.1f) << offset_x << ", marker " << i;
            EXPECT_NEAR(row, markers().get_value_float(key + "row"), 0.1f) << offset_x << ", marker " << i;
        }
    }
}

TEST(Demo_scenes, manifests_name_data_that_exists)
{
    for (const char* name : k_locations)
    {
        SCOPED_TRACE(name);
        Location location = load(name);
        Config_file& manifest = location.manifest;

        // A 1024 x 768 window draws scenes on a doubled grid: every background
        // covers 2048 x 1536 pixels.
        EXPECT_EQ(location.background.get_value("sprite.type"), "BACKGROUND_WITH_Z_BUFFER");
        EXPECT_GE(location.background.get_value_int("sprite.width"), 2048);
        EXPECT_GE(location.background.get_value_int("sprite.height"), 1536);

        const Stringvec sprites = manifest.get_keys_of_section("sprites");
        ASSERT_FALSE(sprites.empty());
        EXPECT_EQ(sprites[0], "background");
        for (const std::string& id : sprites)
        {
            const std::string resource = manifest.get_value("sprites." + id);
            // Each sprite resource must lie in the location's own folder: its path starts with the
            // scene id and a slash.
            EXPECT_EQ(resource.compare(0, location.scene_id.size() + 1, location.scene_id + "/"), 0) << resource;
            EXPECT_TRUE(System_info::file_exists(k_game + resource)) << resource;
            // The resource path without its extension; frames, textures and depth pictures are
            // found by suffixes on it.
            const std::string base = k_game + resource.substr(0, resource.rfind('.'));
            Config_file sprite;
            ASSERT_TRUE(sprite.read_file(k_game + resource)) << resource;
            // Animations are checked by their numbered frame sprites, such as base_0000.sprite to
            // base_0011.sprite for 12 frames, and skip the texture checks below.
            if (sprite.get_value("sprite.type") == "ANIMATION")
            {
                const int frames = sprite.get_value_int("animation.frames");
                EXPECT_GT(frames, 1) << resource;
                for (int frame = 0; frame < frames; ++frame)
                    EXPECT_TRUE(System_info::file_exists(base + str_format("_%04d.sprite", frame))) << resource;
                continue;
            }
            EXPECT_TRUE(System_info::file_exists(base + ".dds")) << resource;
            const bool depth_picture = sprite.get_value("sprite.type").find("Z_BUFFER") != std::string::npos;
            // A _z.dds must exist exactly when the type names a Z_BUFFER, so it is neither missing
            // nor left over.
            EXPECT_EQ(System_info::file_exists(base + "_z.dds"), depth_picture) << resource;
        }

        const Stringvec cameras = manifest.get_keys_of_section("cameras");
        // The camera the scene uses must be one of the keys of the cameras section.
        EXPECT_NE(std::find(cameras.begin(), cameras.end(), manifest.get_value("adventure_scene.adventure_camera")),
                  cameras.end());
        // Each neighbour's value is a scene folder that must hold its own scene manifest.
        for (const std::string& neighbour : manifest.get_keys_of_section("neighbor_scenes"))
            EXPECT_TRUE(System_info::file_exists(k_game + manifest.get_value("neighbor_scenes." + neighbour) + "/scene"))
                << neighbour;
        for (const char* section : {"height_maps", "area_maps"})
            for (const std::string& map : manifest.get_keys_of_section(section))
                EXPECT_TRUE(System_info::file_exists(k_game + manifest.get_value(std::string(section) + "." + map)))
                    << map;
        ASSERT_TRUE(manifest.has_value("lighting.resource_id"));
        EXPECT_TRUE(System_info::file_exists(k_game + manifest.get_value("lighting.resource_id")));
    }
}

// The scene generator exports each location's cameras to a glTF file; read
// back, they are the manifest's cameras.
TEST(Demo_scenes, camera_files_give_the_manifests_cameras)
{
    for (const char* name : k_locations)
    {
        SCOPED_TRACE(name);
        Config_file manifest;
        ASSERT_TRUE(manifest.read_file(k_game + markers().get_value(std::string(name) + ".scene") + "/scene"));
        Granny_camera_reader reader;
        ASSERT_TRUE(reader.load_cameras_from_file(ENGINE_SOURCE_DIR "/tools/scenes/cameras/" + std::string(name) +
                                                  ".glb"));
        Stringvec expected = manifest.get_keys_of_section("cameras");
        // camera_list is a key of the cameras section but not a camera, so it is removed before
        // the counts are compared.
        expected.erase(std::remove(expected.begin(), expected.end(), "camera_list"), expected.end());
        // An equal count and each file camera's name found among the keys tie the file's cameras
        // to the manifest's, as long as no name repeats.
        ASSERT_EQ(reader.get_number_of_cameras(), int(expected.size()));

        for (int i = 0; i < reader.get_number_of_cameras(); ++i)
        {
            const Granny_camera_data* camera = reader.get_camera_data(i);
            SCOPED_TRACE(camera->name);
            EXPECT_NE(std::find(expected.begin(), expected.end(), camera->name), expected.end());
            auto expect = [&](const char* key, float value) {
                const float wanted = manifest.get_value_float(camera->name + "." + key);
                // The tolerance is relative above 1 in size and 1e-4 absolute below; a back plane
                // of 5000 may differ by 0.5.
                EXPECT_NEAR(value, wanted, 1e-4f * std::max(1.0f, std::fabs(wanted))) << key;
            };
            expect("horizontal_viewing_angle", camera->horizontal_viewing_angle);
            expect("frontplane_z", camera->frontplane_z);
            expect("backplane_z", camera->backplane_z);
            const struct
            {
                const char* prefix;
                Vector3 value;
            } vectors[] = {{"look_", camera->look_vector}, {"up_", camera->up_vector}, {"pos_", camera->camera_pos}};
            for (const auto& v : vectors)
            {
                expect((std::string(v.prefix) + "x").c_str(), v.value.x);
                expect((std::string(v.prefix) + "y").c_str(), v.value.y);
                expect((std::string(v.prefix) + "z").c_str(), v.value.z);
            }
        }
    }
}

TEST(Demo_scenes, lights_in_the_manifests_are_where_the_renderer_had_them)
{
    int lights_seen = 0;
    for (const char* name : k_locations)
    {
        SCOPED_TRACE(name);
        Location location = load(name);
        Adventure_camera camera;
        camera.set_from_manifest(location.manifest, location.manifest.get_value("adventure_scene.adventure_camera"));
        const float width = float(location.background.get_value_int("sprite.width"));
        const float height = float(location.background.get_value_int("sprite.height"));
        const std::string prefix = std::string(name) + ".";
        // A location without a lights key has no lights to check.
        const int count = markers().has_value(prefix + "lights") ? markers().get_value_int(prefix + "lights") : 0;
        for (int i = 0; i < count; ++i)
        {
            const std::string key = prefix + "light" + std::to_string(i) + "_";
            const std::string light = markers().get_value(key + "name");
            // The game reads the light from the manifest...
            const Vector3 point(location.manifest.get_value_float("lights." + light + "_x"),
                                location.manifest.get_value_float("lights." + light + "_y"),
                                location.manifest.get_value_float("lights." + light + "_z"));
            EXPECT_NEAR(point.x, markers().get_value_float(key + "x"), 1e-3f) << light;
            EXPECT_NEAR(point.y, markers().get_value_float(key + "y"), 1e-3f) << light;
            EXPECT_NEAR(point.z, markers().get_value_float(key + "z"), 1e-3f) << light;
            // ...and the camera shows it where the renderer drew its ball.
            Vector4 screen;
            camera.world_to_screen(&screen, Vector4(point.x, point.y, point.z, 1));
            float column = 0, row = 0;
            to_pixel(screen, 0, 0, width, height, column, row);
            EXPECT_NEAR(column, markers().get_value_float(key + "column"), 0.1f) << light;
            EXPECT_NEAR(row, markers().get_value_float(key + "row"), 0.1f) << light;
            ++lights_seen;
        }
    }
    // At least one light must be checked across all locations, so the test cannot pass by finding
    // none.
    EXPECT_GE(lights_seen, 1) << "the lantern room's flame";
}
