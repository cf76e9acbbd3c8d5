// The demo's locations as the player sees them at 1024 x 768, compared with
// checked-in reference pictures (written at a quarter of the size). Mesa's
// software renderer draws the same picture from run to run; the tolerance
// only absorbs rounding differences between Mesa versions.
//
// After an intended change of the pictures, write new references with
//   ENGINE_UPDATE_REFERENCES=1 build/bin/tolbek4_tests --gtest_filter='Demo*'
// and look at them before committing.

#include "core/system_info.h"
#include "device/render_context.h"
#include "filesystem_provider.h"
#include "hub/game_hub.h"
#include "resources.h"
#include "scene/adventure_scene.h"
#include "scene/scene_manager.h"
#include "sprites/scenery.h"
#include "temp_dir.h"
#include "tolbek4.h"
#include "tolbek_render.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The screenshot is asked for at 256 x 192, a quarter of the 1024 x 768 window written into
// kelvara.conf in SetUp. The drawn shot must come out at this width, and the reference at this
// width and height, before any pixels are compared.
constexpr int k_shot_width = 256;
constexpr int k_shot_height = 192;

struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

Picture load_png(const std::string& path)
{
    Picture picture;
    int channels = 0;
    // Asking for 3 channels makes stbi hand back packed RGB whatever the file holds, so rgb.size()
    // is width * height * 3. `channels` only receives the file's own count. If the load fails, rgb
    // stays empty.
    unsigned char* pixels = stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 3);
    if (pixels)
        picture.rgb.assign(pixels, pixels + picture.width * picture.height * 3);
    stbi_image_free(pixels);
    return picture;
}

// Mean and largest difference of the channels of two equal-sized pictures.
void compare(const Picture& a, const Picture& b, double& mean, int& largest)
{
    long total = 0;
    largest = 0;
    // Only a's size bounds the loop, and b is read at the same index, so b must hold at least as
    // many bytes as a.
    for (size_t i = 0; i < a.rgb.size(); ++i)
    {
        const int difference = std::abs(int(a.rgb[i]) - int(b.rgb[i]));
        total += difference;
        largest = std::max(largest, difference);
    }
    // The mean is taken per channel byte, not per pixel. A 256 x 192 shot has 147456 bytes, so a
    // total of 100000 gives about 0.68, under the test's limit of 1. An empty picture gives 0
    // instead of dividing by zero.
    mean = a.rgb.empty() ? 0.0 : double(total) / a.rgb.size();
}

// Each value in the instantiation below names the scene "scenes/<value>", the shot file and the
// reference picture.
class Demo_locations : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        // The old value is kept so TearDown can put it back. The data home then points at the
        // temporary folder, where the kelvara.conf written below asks for a 1024 x 768 window
        // without shadows.
        const char* home = std::getenv("XDG_DATA_HOME");
        m_previous_home = home ? home : "";
        setenv("XDG_DATA_HOME", m_home.path().c_str(), 1);
        System_info::create_directory(m_home.path() + "/kelvara");
        System_info::write_file(m_home.path() + "/kelvara/kelvara.conf",
                                "[graphics]\nfullscreen=false\nwidth=1024\nheight=768\nshadows=false\n");
        // Resources must exist and the game folder's provider must be registered before
        // Tolbek4::init. TearDown undoes this in reverse order. The provider is owned by m_game
        // and handed over as a raw pointer, so it is removed before Resources is released and
        // before m_game is destroyed.
        Resources::init_instance(false);
        m_game = std::make_unique<Filesystem_provider>(std::string(ENGINE_SOURCE_DIR) + "/game");
        Resources::get_instance()->add_resource_provider(m_game.get());
        m_tolbek = std::make_unique<Tolbek4>();
        ASSERT_TRUE(m_tolbek->init(false));
    }

    void TearDown() override
    {
        m_tolbek.reset();
        Resources::get_instance()->remove_resource_provider(m_game.get());
        Resources::release();
        setenv("XDG_DATA_HOME", m_previous_home.c_str(), 1);
    }

    // Members are destroyed in reverse order after TearDown, so the temporary data home goes last.
    Temp_dir m_home;
    std::string m_previous_home;
    std::unique_ptr<Filesystem_provider> m_game;
    std::unique_ptr<Tolbek4> m_tolbek;
};

} // namespace

TEST_P(Demo_locations, look_as_their_reference_pictures)
{
    const std::string scene_id = std::string("scenes/") + GetParam();
    ASSERT_TRUE(Resources::get_instance()->has_resource(scene_id + "/scene"));
    Game_hub* hub = Game_hub::get_instance();
    hub->get_scene_manager()->set_current_scene(scene_id);
    auto* scene = Tolbek4::cast_to_adventure_scene(hub->get_scene_manager()->get_current_scene());
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(scene->has_scenery());
    EXPECT_GT(scene->get_scenery()->get_sprite_count(), 0);
    EXPECT_NE(scene->get_irradiance_volume(), nullptr) << "the light of its walkable space";
    // One frame is drawn after the scene switch so the render context holds the location when the
    // screenshot is taken.
    m_tolbek->frame();

    // Kept in the build tree, for a look when the comparison fails.
    const std::string folder = std::string(ENGINE_BINARY_DIR) + "/demo-shots";
    System_info::create_directory(folder);
    const std::string shot = folder + "/" + GetParam();
    // The screenshot is written as shot + ".png", which is the path loaded next.
    ASSERT_TRUE(hub->get_render_context()->screenshot(shot, k_shot_width, k_shot_height, 0, 0, true));
    const Picture drawn = load_png(shot + ".png");
    ASSERT_EQ(drawn.width, k_shot_width);

    const std::string reference_path =
        std::string(ENGINE_SOURCE_DIR) + "/tolbek4/tests/data/reference/" + GetParam() + ".png";
    // Any value of the variable, even an empty one, copies the new shot over the reference. The
    // comparison that follows then sees identical pictures and passes.
    if (std::getenv("ENGINE_UPDATE_REFERENCES"))
    {
        System_info::create_directory(std::string(ENGINE_SOURCE_DIR) + "/tolbek4/tests/data");
        System_info::create_directory(std::string(ENGINE_SOURCE_DIR) + "/tolbek4/tests/data/reference");
        System_info::write_file(reference_path, System_info::read_file(shot + ".png"));
    }
    const Picture reference = load_png(reference_path);
    ASSERT_EQ(reference.width, k_shot_width) << reference_path;
    ASSERT_EQ(reference.height, k_shot_height);
    double mean = 0.0;
    int largest = 0;
    compare(drawn, reference, mean, largest);
    // The mean catches small shifts spread over the whole picture. The largest-difference limit of
    // 24 still lets a few pixels round differently.
    EXPECT_LT(mean, 1.0) << "written to " << shot << ".png";
    EXPECT_LE(largest, 24) << "written to " << shot << ".png";
}

// Three instances are made, one for each location; gtest numbers them 0 to 2 under the Demo
// prefix.
INSTANTIATE_TEST_SUITE_P(Demo, Demo_locations, ::testing::Values("harbour", "path", "lantern_room"));
