/*
 * Tests Adventure_scene objects that the scene manager builds from a small scene written into the
 * hub's resources. The tests cover resource loading and load-task priorities, unloading, manifests
 * with missing or broken parts, scroll-offset clamping and close-up cameras, depth and sprite
 * queries at window points, the camera narrowing to the visible part, and restoring sprite order.
 * Before each test the fixture installs a Recording_render and an Adventure_scene_factory. Scenes
 * from the manager are then adventure scenes, and camera planes and render calls can be read back
 * from the renderer.
 */
#include "adventure_scene_factory.h"
#include "maps/area_map.h"
#include "maps/heightmap.h"
#include "recording_render.h"
#include "scene/adventure_camera.h"
#include "scene/adventure_scene.h"
#include "scene/scene_manager.h"
#include "sprites/scenery.h"
#include "sprites/sprite.h"
#include "tasks/task_queue.h"
#include "tiny_scene.h"

#include <cmath>

using namespace scene_test;

namespace {

class Adventure_scene_test : public Hub_test
{
protected:
    // The renderer is made after the hub is up, and the factory is set before any scene is
    // requested, so every scene the manager builds comes from it.
    void SetUp() override
    {
        Hub_test::SetUp();
        m_render = new Recording_render();
        manager()->set_scene_factory(&m_factory);
    }

    void TearDown() override
    {
        Hub_test::TearDown();
    }

    Scene_manager* manager() { return Game_hub::get_instance()->get_scene_manager(); }

    // Writes every file of the named tiny scene as a hub resource; `extra` is passed on to the
    // writer unchanged.
    void write_scene(const std::string& name, const std::string& extra = "")
    {
        Tiny_scene_writer::write(name, [this](const std::string& id, const std::string& content) {
            add_resource(id, content);
        }, extra);
    }

    // Makes "scenes/<name>" current, which loads it, and returns it as an adventure scene; null
    // when the manager made another kind.
    Adventure_scene* current(const std::string& name)
    {
        manager()->set_current_scene("scenes/" + name);
        return dynamic_cast<Adventure_scene*>(manager()->get_current_scene());
    }

    Adventure_scene_factory m_factory;
    Recording_render* m_render = nullptr;
};

} // namespace

TEST_F(Adventure_scene_test, becoming_current_collects_every_resource)
{
    write_scene("tiny");
    Adventure_scene* scene = current("tiny");
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->is_resource_loaded());
    EXPECT_EQ(scene->get_scenery()->get_sprite_ids(), (Stringvec{"background", "crate", "post"}));
    EXPECT_EQ(scene->get_scenery()->get_sprite("crate")->get_tile_count(), 1);

    ASSERT_NE(scene->get_current_height_map(), nullptr);
    EXPECT_EQ(scene->get_current_height_map()->get_data_width(), 4);
    EXPECT_FLOAT_EQ(scene->get_current_height_map()->get_max(), 10.0f);
    ASSERT_NE(scene->get_current_collision_map(), nullptr);
    EXPECT_EQ(scene->get_current_collision_map()->get_element(3, 1), 1);
    EXPECT_EQ(scene->get_area_map("walls"), scene->get_current_collision_map());
    EXPECT_EQ(scene->get_area_map("none"), nullptr);

    ASSERT_NE(dynamic_cast<Adventure_camera*>(scene->get_current_camera()), nullptr);
    // The camera's backplane becomes the renderer's far plane, 110, beside a near plane of 10.
    EXPECT_EQ(scene->get_current_camera()->get_backplane_z(), 110.0f);
    EXPECT_EQ(m_render->get_far_plane(), 110.0f);
    EXPECT_EQ(m_render->get_near_plane(), 10.0f);
    EXPECT_FALSE(scene->get_close_up_mode());
    EXPECT_EQ(scene->get_memory_demand(), 104857600);

    // Becoming current queued each resource at priority 10000, as the logged load tasks show.
    EXPECT_TRUE(log_contains("load_task scene: scenes/tiny, resource: scenes/tiny/ground.dds, prio: 10000"));
    EXPECT_TRUE(log_contains("load_task scene: scenes/tiny, resource: scenes/tiny/crate.sprite: prio: 10000"));
    EXPECT_TRUE(log_contains("Adventure_scene::on_becoming_current_scene scene: scenes/tiny"));
}

TEST_F(Adventure_scene_test, loading_again_only_reprioritises)
{
    write_scene("tiny");
    Task_queue* queue = Game_hub::get_instance()->get_load_queue();
    // With the queue suspended no task can run before the second load_resources call changes its
    // priority from 9999 to 10000.
    queue->suspend();
    auto* scene = dynamic_cast<Adventure_scene*>(manager()->get_scene("scenes/tiny"));
    scene->load_resources(9999);
    scene->load_resources(10000);
    EXPECT_FALSE(scene->is_resource_loaded());
    queue->resume();
    scene->on_becoming_current_scene();
    EXPECT_EQ(scene->get_scenery()->get_sprite_count(), 3);
    // Loading again after the results were collected adds no sprites: still three.
    scene->load_resources(9000);
    EXPECT_EQ(scene->get_scenery()->get_sprite_count(), 3);
    // Each task ran once, at the priority it had when it ran.
    const std::string log = log_text();
    const std::string line = "load_task scene: scenes/tiny, resource: scenes/tiny/crate.sprite: prio: 10000";
    const size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos);
    // Searching again from just past the first match finds no second run of the crate task.
    EXPECT_EQ(log.find(line, first + 1), std::string::npos);
    EXPECT_EQ(log.find("prio: 9999"), std::string::npos);
}

// Tasks that ran but were never collected still hand over their results
// when the scene unloads, which then frees them.
TEST_F(Adventure_scene_test, unloading_collects_finished_tasks_then_frees_everything)
{
    write_scene("tiny");
    auto* scene = dynamic_cast<Adventure_scene*>(manager()->get_scene("scenes/tiny"));
    scene->load_resources(5000);
    Task_queue* queue = Game_hub::get_instance()->get_load_queue();
    // Wait until the worker is through: a marker task at the lowest priority.
    struct Marker : Task
    {
    } * marker = new Marker;
    marker->set_priority(-1);
    queue->add_task(marker);
    marker->wait();
    // No call collected the finished tasks; unloading must take their results and then free them,
    // leaving no scenery, camera or height map.
    scene->unload_resources();
    EXPECT_FALSE(scene->is_resource_loaded());
    EXPECT_FALSE(scene->has_scenery());
    EXPECT_EQ(scene->get_current_camera(), nullptr);
    EXPECT_EQ(scene->get_current_height_map(), nullptr);
    EXPECT_TRUE(log_contains("Adventure_scene::unload_resources scene: scenes/tiny"));
}

// A manifest without a background, or with a broken sprite, still loads
// what it has.
TEST_F(Adventure_scene_test, broken_content_leaves_sprites_out_not_the_scene)
{
    write_scene("tiny");
    // A manifest with a crate but no background: the assertion is logged, no sprite loads at all,
    // the crate's task never runs, yet the height map still loads.
    add_resource("scenes/nobg/scene",
                 tiny_scene_manifest("tiny", "", "crate=scenes/tiny/crate.sprite\n"));
    Adventure_scene* scene = current("nobg");
    EXPECT_TRUE(log_contains("Assertion failed! (m_scene_manifest->has_value(\"sprites.background\"))."));
    EXPECT_EQ(scene->get_scenery()->get_sprite_count(), 0);
    EXPECT_NE(scene->get_current_height_map(), nullptr);
    EXPECT_FALSE(log_contains("resource: scenes/tiny/crate.sprite"));

    add_resource("scenes/broken/scene",
                 tiny_scene_manifest("tiny", "", "background=scenes/tiny/background.sprite\n"
                                                 "crate=scenes/broken/crate.sprite\n"
                                                 "post=scenes/tiny/post.sprite\n"));
    // The crate sprite lacks a height, so only it is left out and the others keep manifest order:
    // background, post.
    add_resource("scenes/broken/crate.sprite", "[sprite]\ntype=SPRITE_WITH_Z_BUFFER\nwidth=40\n");
    scene = current("broken");
    EXPECT_TRUE(log_contains("Assertion failed! (manifesto.has_value(\"sprite.height\"))."));
    EXPECT_EQ(scene->get_scenery()->get_sprite_ids(), (Stringvec{"background", "post"}));
    // The point (151, 101) still finds post with the crate missing.
    EXPECT_EQ(scene->get_sprite_id(151, 101), "post");
    // Drawing skips the hole.
    m_render->calls.clear();
    scene->render_background();
    EXPECT_FALSE(m_render->calls.empty());
}

TEST_F(Adventure_scene_test, scroll_offsets_clamp_to_the_scenery)
{
    // The window is 100 x 100: 200 x 200 scenery pixels show; the scenery is
    // 400 x 300.
    write_scene("tiny");
    Adventure_scene* scene = current("tiny");
    struct Case
    {
        int x, y;
        int expected_x, expected_y;
    };
    // The window shows 200 x 200 scenery pixels, so x is clamped to -200..0 (400 - 200) and y to
    // -100..0 (300 - 200); (-250, -150) becomes (-200, -100) and (10, 10) becomes (0, 0).
    const Case cases[] = {{10, 10, 0, 0}, {-150, -50, -150, -50}, {-250, -150, -200, -100}, {-200, 0, -200, 0}};
    for (const Case& c : cases)
    {
        scene->set_scenery_offset(c.x, c.y);
        EXPECT_EQ(scene->get_scenery_offset_x(), c.expected_x) << c.x;
        EXPECT_EQ(scene->get_scenery_offset_y(), c.expected_y) << c.y;
    }
    // A close-up camera resets the offset; going back keeps it.
    scene->set_scenery_offset(-40, -20);
    EXPECT_TRUE(scene->set_current_camera("close"));
    EXPECT_TRUE(scene->get_close_up_mode());
    EXPECT_EQ(scene->get_scenery_offset_x(), 0);
    EXPECT_EQ(m_render->get_far_plane(), 50.0f);
    scene->set_scenery_offset(-40, -20);
    EXPECT_TRUE(scene->set_current_camera("camera"));
    EXPECT_FALSE(scene->get_close_up_mode());
    EXPECT_EQ(scene->get_scenery_offset_x(), -40);
    // An unknown camera id is refused with false and a logged assertion.
    EXPECT_FALSE(scene->set_current_camera("nope"));
    EXPECT_TRUE(log_contains("Assertion failed! (m_cameras.find(id)!=m_cameras.end())."));
}

// Screen points are window pixels: doubled, then shifted by the offset.
TEST_F(Adventure_scene_test, depth_and_sprite_queries_at_screen_points)
{
    write_scene("tiny");
    Adventure_scene* scene = current("tiny");
    struct Case
    {
        int offset_x, offset_y;
        int x, y;
        const char* id;
        float depth; // 0..1 between the planes 10 and 110
    };
    // Scenery point = window point doubled minus the offset; with offset (-100, 0), (10, 40) maps
    // to (120, 80), which lies on the crate, as (60, 40) does at offset 0.
    const Case cases[] = {
        {0, 0, 10, 10, "background", 0.8f},   {0, 0, 60, 40, "crate", 0.2f},
        {-100, 0, 10, 40, "crate", 0.2f},     {-200, -100, 50, 51, "post", 0.5f},
        {-200, -100, 49, 49, "background", 0.8f},
    };
    for (const Case& c : cases)
    {
        scene->set_scenery_offset(c.offset_x, c.offset_y);
        EXPECT_EQ(scene->get_sprite_id(c.x, c.y), c.id) << c.x << "," << c.y;
        // Depth maps to 10 + 100 * d, so 0.2 gives 30; background and crate are expected at the
        // 16-bit step nearest d, post at d itself.
        const float word = static_cast<float>(static_cast<uint16_t>(c.depth * 65535.0f)) / 65535.0f;
        EXPECT_NEAR(scene->get_z_value(c.x, c.y), 10.0f + 100.0f * (c.id == std::string("post") ? c.depth : word),
                    1e-4)
            << c.x << "," << c.y;
    }
}

TEST_F(Adventure_scene_test, scroll_narrows_the_adventure_camera_to_the_visible_part)
{
    write_scene("tiny");
    Adventure_scene* scene = current("tiny");
    // Half the width (200 of 400) and two thirds of the height show.
    Matrix projection, left, right;
    scene->get_adventure_camera()->get_camera_projection_matrix(&projection);
    // The visible part, 200 of 400 wide and 200 of 300 high, scales the tangent terms by 0.5 and
    // 2/3, so the projection's scales grow by 2 and 1.5.
    EXPECT_NEAR(projection._11, 1.0f / (std::tan(0.6f) * 0.5f), 1e-4);
    EXPECT_NEAR(projection._22, 1.0f / (std::tan(0.45f) * (2.0f / 3.0f)), 1e-4);
    scene->get_adventure_camera()->get_camera_transform_matrix(&left);
    scene->set_scenery_offset(-200, -100);
    scene->get_adventure_camera()->get_camera_transform_matrix(&right);
    // The left half's centre (x = 0.25) and the right half's (0.75) lie
    // symmetrically about the picture's centre.
    Vector4 ahead_left = vector_transform(Vector3(0, 0, 50), left);
    Vector4 ahead_right = vector_transform(Vector3(0, 0, 50), right);
    EXPECT_NEAR(ahead_left.x / ahead_left.w, -ahead_right.x / ahead_right.w, 1e-4);
    EXPECT_GT(ahead_left.x, 0.0f);
}

TEST_F(Adventure_scene_test, sort_sprites_restores_the_manifest_order)
{
    write_scene("tiny");
    Adventure_scene* scene = current("tiny");
    // Two swaps mix up the order; sort_sprites puts back the manifest order: background, crate,
    // post.
    scene->get_scenery()->switch_sprites("post", "background");
    scene->get_scenery()->switch_sprites("crate", "background");
    scene->sort_sprites();
    EXPECT_EQ(scene->get_scenery()->get_sprite_ids(), (Stringvec{"background", "crate", "post"}));
}
