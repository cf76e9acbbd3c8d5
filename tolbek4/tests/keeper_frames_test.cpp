// The keeper in the demo's locations at 1024 x 768: what the frames show
// while he stands and walks (hidden by nearer sprites, lit, shadowed, his
// path), compared with checked-in reference pictures written at a quarter of
// the size; and the frames that only restore where he was and is, against
// frames that draw the whole location.
//
// After an intended change of the pictures, write new references with
//   ENGINE_UPDATE_REFERENCES=1 build/bin/tolbek4_tests --gtest_filter='Keeper_frames*'
// and look at them before committing.

#include "characters/walk_scene.h"
#include "core/system_info.h"
#include "device/render_context.h"
#include "device/texture.h"
#include "filesystem_provider.h"
#include "hub/game_hub.h"
#include "resources.h"
#include "temp_dir.h"
#include "tolbek4.h"
#include "tolbek_render.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace walk_test;

namespace {

constexpr int k_shot_width = 256;
constexpr int k_shot_height = 192;

std::vector<unsigned char> load_png(const std::string& path, int& width, int& height)
{
    int channels = 0;
    unsigned char* pixels = stbi_load(path.c_str(), &width, &height, &channels, 3);
    std::vector<unsigned char> rgb;
    if (pixels)
        rgb.assign(pixels, pixels + width * height * 3);
    stbi_image_free(pixels);
    return rgb;
}

class Keeper_frames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* home = std::getenv("XDG_DATA_HOME");
        m_previous_home = home ? home : "";
        setenv("XDG_DATA_HOME", m_home.path().c_str(), 1);
        System_info::create_directory(m_home.path() + "/kelvara");
        System_info::write_file(m_home.path() + "/kelvara/kelvara.conf",
                                "[graphics]\nfullscreen=false\nwidth=1024\nheight=768\nshadows=true\n");
        Resources::init_instance(false);
        m_game = std::make_unique<Filesystem_provider>(std::string(ENGINE_SOURCE_DIR) + "/game");
        Resources::get_instance()->add_resource_provider(m_game.get());
        m_tolbek = std::make_unique<Tolbek4>();
        ASSERT_TRUE(m_tolbek->init(false));
        m_render = m_tolbek->get_tolbek_render();
        // The clips' clocks start from the game time their nodes are made at.
        g_game_time = 1000.0;
    }

    void TearDown() override
    {
        m_tolbek.reset();
        Resources::get_instance()->remove_resource_provider(m_game.get());
        Resources::release();
        setenv("XDG_DATA_HOME", m_previous_home.c_str(), 1);
    }

    Adventure_scene* go_to(const std::string& location)
    {
        Scene_manager* manager = Game_hub::get_instance()->get_scene_manager();
        manager->set_current_scene("scenes/" + location);
        return Tolbek4::cast_to_adventure_scene(manager->get_current_scene());
    }

    Character* add_keeper(Adventure_scene& scene, float x, float y, float direction)
    {
        Character* keeper = scene.create_char("keeper", k_keeper);
        if (keeper)
        {
            build_gait_tree(*keeper);
            scene.place_char(keeper, x, y, direction);
        }
        return keeper;
    }

    void steps(Adventure_scene& scene, int count)
    {
        for (int i = 0; i < count; ++i)
            step(scene);
    }

    std::vector<uint8_t> colour_target()
    {
        Texture* target = m_render->get_colour_target();
        const Lock_pointer lock = target->lock(true);
        std::vector<uint8_t> pixels;
        for (int y = 0; lock.data && y < target->get_height(); ++y)
        {
            const uint8_t* row = static_cast<const uint8_t*>(lock.data) + y * lock.scanline_width;
            pixels.insert(pixels.end(), row, row + target->get_width() * 4);
        }
        target->unlock();
        return pixels;
    }

    // Writes the window's picture at a quarter of its size and compares it
    // with the reference of that name.
    void compare_with_reference(const std::string& name)
    {
        const std::string folder = std::string(ENGINE_BINARY_DIR) + "/demo-shots";
        System_info::create_directory(folder);
        const std::string shot = folder + "/" + name;
        ASSERT_TRUE(Game_hub::get_instance()->get_render_context()->screenshot(shot, k_shot_width, k_shot_height, 0, 0,
                                                                               true));
        const std::string reference = std::string(ENGINE_SOURCE_DIR) + "/tolbek4/tests/data/reference/" + name + ".png";
        if (std::getenv("ENGINE_UPDATE_REFERENCES"))
            System_info::write_file(reference, System_info::read_file(shot + ".png"));
        int width = 0, height = 0, reference_width = 0, reference_height = 0;
        const std::vector<unsigned char> drawn = load_png(shot + ".png", width, height);
        const std::vector<unsigned char> expected = load_png(reference, reference_width, reference_height);
        ASSERT_EQ(width, k_shot_width);
        ASSERT_EQ(reference_width, k_shot_width) << reference;
        ASSERT_EQ(drawn.size(), expected.size());
        long total = 0;
        int largest = 0;
        for (size_t i = 0; i < drawn.size(); ++i)
        {
            const int difference = std::abs(int(drawn[i]) - int(expected[i]));
            total += difference;
            largest = std::max(largest, difference);
        }
        EXPECT_LT(double(total) / drawn.size(), 1.0) << "written to " << shot << ".png";
        EXPECT_LE(largest, 32) << "written to " << shot << ".png";
    }

    Temp_dir m_home;
    std::string m_previous_home;
    std::unique_ptr<Filesystem_provider> m_game;
    std::unique_ptr<Tolbek4> m_tolbek;
    Tolbek_render* m_render = nullptr;
};

} // namespace

// Behind the crates (a nearer sprite hides his legs), in front of the boat,
// with the fox beside him and both shadows on the quay.
TEST_F(Keeper_frames, the_keeper_in_the_harbour_looks_as_his_reference)
{
    Adventure_scene* harbour = go_to("harbour");
    ASSERT_NE(harbour, nullptr);
    ASSERT_NE(add_keeper(*harbour, -200, 150, 0.3f), nullptr);
    Character* fox = harbour->create_char("fox", "characters/fox/Fox.glb");
    ASSERT_NE(fox, nullptr);
    fox->set_scale(0.01f);
    harbour->place_char(fox, 250, 150, 2.4f);
    steps(*harbour, 10);
    m_render->render();
    compare_with_reference("harbour_keeper");
}

// Half way up the cliff path, walking, and what F5 shows of his way.
TEST_F(Keeper_frames, the_keeper_on_the_cliff_path_and_his_way_look_as_their_references)
{
    Adventure_scene* path = go_to("path");
    ASSERT_NE(path, nullptr);
    Character* keeper = add_keeper(*path, -300, 100, 5.5f);
    ASSERT_NE(keeper, nullptr);
    m_render->toggle_character_path_render();
    // Before any walk the way shows nothing.
    m_render->render();
    ASSERT_TRUE(keeper->get_char_move()->move_to(520, -980));
    steps(*path, 150);
    ASSERT_TRUE(keeper->get_char_move()->is_moving());
    m_render->render();
    compare_with_reference("path_keeper_way");
}

// While he walks every frame differs from the last; and the frames that
// restore only where he was and is equal frames that draw the whole
// location.
TEST_F(Keeper_frames, frames_follow_his_walk_and_restoring_equals_drawing_anew)
{
    Adventure_scene* harbour = go_to("harbour");
    ASSERT_NE(harbour, nullptr);
    Character* keeper = add_keeper(*harbour, -200, 150, 0.3f);
    ASSERT_NE(keeper, nullptr);
    ASSERT_TRUE(keeper->get_char_move()->move_to(400, 100));
    std::vector<uint8_t> last;
    for (int frame = 0; frame < 6; ++frame)
    {
        steps(*harbour, 5);
        m_render->render();
        std::vector<uint8_t> picture = colour_target();
        EXPECT_NE(picture, last) << "frame " << frame;
        last.swap(picture);
    }
    m_render->draw_whole_frames(true);
    m_render->render();
    const std::vector<uint8_t> whole = colour_target();
    ASSERT_EQ(whole.size(), last.size());
    size_t different = 0;
    for (size_t i = 0; i < whole.size(); ++i)
        different += whole[i] != last[i];
    EXPECT_EQ(different, 0u);
}
