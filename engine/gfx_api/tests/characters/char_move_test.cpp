// The walker with the demo's keeper in a generated open scene (20-unit cells,
// ground rising along x) and on the demo's cliff path.

#include "walk_scene.h"

#include "animation/anim_tree_node.h"
#include "maps/heightmap.h"

#include <cmath>

using namespace scene_test;
using namespace walk_test;

namespace {

// π as a float, for expected headings.
constexpr float k_pi = 3.14159265f;

// The heading is the yaw of the transform's x axis, taken with atan2, and so lies in (−π, π].
// Tests therefore compare half turns by absolute value.
float heading_of(const Character& character)
{
    const Matrix placement = character.get_transform();
    return std::atan2(placement._12, placement._11);
}

class Walker_test : public Hub_test
{
protected:
    // Tests that need another scene tear the hub down and call start again with other settings.
    void SetUp() override { start(); }

    // Hub_test::SetUp comes first so that each start gets a fresh hub. The factory is installed
    // before set_current_scene so that the generated scene can be made. blocked holds the rows of
    // walls, and the flags decide whether the scene gets a height map and a collision map.
    void start(const std::vector<std::string>& blocked = {}, bool heights = true, bool collision = true)
    {
        Hub_test::SetUp();
        Game_hub::get_instance()->get_scene_manager()->set_scene_factory(&m_factory);
        write_walk_scene([this](const std::string& id, const std::string& content) { add_resource(id, content); },
                         "walk", blocked, heights, collision);
        Game_hub::get_instance()->get_scene_manager()->set_current_scene("scenes/walk");
        m_scene = dynamic_cast<Adventure_scene*>(Game_hub::get_instance()->get_scene_manager()->get_current_scene());
        ASSERT_NE(m_scene, nullptr);
        m_keeper = m_scene->create_char("keeper", k_keeper);
        ASSERT_NE(m_keeper, nullptr);
        build_gait_tree(*m_keeper);
        m_scene->place_char(m_keeper, 0, 0, 0);
        // m_ends counts the walker's "action_end" events.
        walker()->add_event_listener("action_end", &m_ends);
    }

    void TearDown() override
    {
        // Tests that drop the scene set m_keeper to null, so its walker is not touched after it is
        // gone.
        if (m_keeper)
            walker()->remove_event_listener("action_end", &m_ends);
        Hub_test::TearDown();
    }

    Char_move* walker() const { return m_keeper->get_char_move(); }
    // The node must exist in the keeper's tree; build_gait_tree provides names such as "forward".
    float weight(const char* node) const { return m_keeper->get_animation_tree()->get_node(node)->get_weight(); }

    // Game steps until the walk ends; false when it takes longer.
    bool walk_to_the_end(float seconds = 20.0f)
    {
        // t counts 0.02 per step, so the default allows 1000 steps.
        for (float t = 0; t < seconds; t += 0.02f)
        {
            step(*m_scene);
            if (!walker()->is_moving())
                return true;
        }
        return false;
    }

    // Steps until the walk curve is laid (the start delay is over).
    void start_walking()
    {
        // At most 20 steps.
        for (int i = 0; i < 20 && !walker()->has_curve(); ++i)
            step(*m_scene);
        ASSERT_TRUE(walker()->has_curve());
    }

    Adventure_scene_factory m_factory;
    Adventure_scene* m_scene = nullptr;
    Character* m_keeper = nullptr;
    Action_end_counter m_ends;
};

} // namespace

TEST_F(Walker_test, orders_choose_their_gait_and_near_ones_end_at_once)
{
    struct Case
    {
        const char* name;
        float x, y;
        bool exact, walk, jog;
        bool moving, jogging;
    };
    // Near orders (30 units) end at once unless exact. Long ones (600, over 400) jog unless walk
    // is asked for. The jog flag makes even a short walk a jog, and it wins over walk.
    const Case cases[] = {
        {"30 units away", 30, 0, false, false, false, false, false},
        {"30 units away, exact", 30, 0, true, false, false, true, false},
        {"walked distance", 300, 0, false, false, false, true, false},
        {"over 400 units", 600, 0, false, false, false, true, true},
        {"over 400 units, walk", 600, 0, false, true, false, true, false},
        {"short, jog", 150, 0, false, false, true, true, true},
        {"walk and jog", 150, 0, false, true, true, true, true},
    };
    for (const Case& c : cases)
    {
        // Each case starts idle at the origin with a zeroed count.
        walker()->stop();
        m_ends.count = 0;
        m_scene->place_char(m_keeper, 0, 0, 0);
        EXPECT_TRUE(walker()->move_to(c.x, c.y, c.exact, c.walk, c.jog)) << c.name;
        EXPECT_EQ(walker()->is_moving(), c.moving) << c.name;
        // An order that needs no walk still sends exactly one "action_end".
        EXPECT_EQ(m_ends.count, c.moving ? 0 : 1) << c.name;
        if (c.moving)
        {
            EXPECT_EQ(walker()->is_jogging(), c.jogging) << c.name;
        }
    }
    // An order that needed no walk leaves the keeper where he stands.
    walker()->stop();
    m_scene->place_char(m_keeper, 0, 0, 0);
    walker()->move_to(30, 0);
    // 50 steps and he has not moved from the origin.
    for (int i = 0; i < 50; ++i)
        step(*m_scene);
    EXPECT_NEAR(m_keeper->get_x(), 0.0f, 1e-3);
    EXPECT_NEAR(m_keeper->get_y(), 0.0f, 1e-3);
}

TEST_F(Walker_test, walks_end_on_their_cell_or_exactly_on_the_point)
{
    struct Case
    {
        bool exact;
        float end_x, end_y;
    };
    // (310, 37) lies in cell (65, 51), whose point is (300, 20).
    for (const Case& c : {Case{false, 300, 20}, Case{true, 310, 37}})
    {
        m_ends.count = 0;
        m_scene->place_char(m_keeper, 0, 0, 0);
        ASSERT_TRUE(walker()->move_to(310, 37, c.exact));
        bool moving;
        float x, y;
        // The answers come back through the reference arguments.
        walker()->get_end_position(moving, x, y);
        EXPECT_TRUE(moving);
        EXPECT_EQ(x, c.end_x);
        EXPECT_EQ(y, c.end_y);
        EXPECT_GT(walker()->get_path_length(), 290.0f);
        ASSERT_TRUE(walk_to_the_end());
        EXPECT_NEAR(m_keeper->get_x(), c.end_x, 0.01) << c.exact;
        EXPECT_NEAR(m_keeper->get_y(), c.end_y, 0.01) << c.exact;
        EXPECT_EQ(m_ends.count, 1);
        // Idle: the end position is where he stands.
        walker()->get_end_position(moving, x, y);
        EXPECT_FALSE(moving);
        EXPECT_EQ(x, m_keeper->get_x());
        EXPECT_EQ(y, m_keeper->get_y());
        EXPECT_EQ(walker()->get_path_length(), 0.0f);
        // Further steps send no second event.
        for (int i = 0; i < 10; ++i)
            step(*m_scene);
        EXPECT_EQ(m_ends.count, 1);
    }
}

TEST_F(Walker_test, targets_near_another_character_are_pushed_out_unless_exact)
{
    Character* fox = m_scene->create_char("fox", "characters/fox/Fox.glb");
    ASSERT_NE(fox, nullptr);
    m_scene->place_char(fox, 300, 0, 0);
    struct Case
    {
        float x, y;
        bool exact;
        float end_x, end_y;
    };
    // The pushed ends lie 100 units from the fox at (300, 0): to its right at (400, 0) and above
    // it at (300, −100).
    const Case cases[] = {
        {320, 0, false, 400, 0},    // 20 units right of the fox: to 100 on that side
        {300, -40, false, 300, -100}, // above it
        {300, 0, false, 400, 0},    // on it: to its right
        {320, 0, true, 320, 0},     // exact: as given
    };
    for (const Case& c : cases)
    {
        walker()->stop();
        ASSERT_TRUE(walker()->move_to(c.x, c.y, c.exact));
        bool moving;
        float x, y;
        walker()->get_end_position(moving, x, y);
        EXPECT_NEAR(x, c.end_x, 0.01) << c.x << ", " << c.y;
        EXPECT_NEAR(y, c.end_y, 0.01) << c.x << ", " << c.y;
    }
    // An invisible fox, or one that does not block routing, keeps nothing away.
    for (int hide = 0; hide < 2; ++hide)
    {
        fox->set_visible(hide != 0);
        fox->set_block_routing(hide == 0);
        walker()->stop();
        ASSERT_TRUE(walker()->move_to(320, 0));
        bool moving;
        float x, y;
        walker()->get_end_position(moving, x, y);
        EXPECT_NEAR(x, 320, 0.01);
    }
}

TEST_F(Walker_test, turns_at_most_one_turn_a_second)
{
    struct Case
    {
        float elapsed;
        float turned;
    };
    // One turn a second is 2π/s: 0.5 s gives π and 0.2 s gives 0.4π.
    for (const Case& c : {Case{0.5f, k_pi}, Case{0.2f, 0.4f * k_pi}})
    {
        walker()->stop();
        m_scene->place_char(m_keeper, 0, 0, 0);
        // Straight behind him.
        ASSERT_TRUE(walker()->move_to(-300, 0, true));
        // The character is updated directly, for exactly the given time.
        m_keeper->update(c.elapsed);
        ASSERT_TRUE(walker()->has_curve());
        // Absolute value, because a half turn may end at π or at −π.
        EXPECT_NEAR(std::fabs(heading_of(*m_keeper)), c.turned, 1e-4) << c.elapsed;
    }
}

TEST_F(Walker_test, gaits_blend_by_the_angle_between_facing_and_travel)
{
    struct Case
    {
        const char* name;
        float x, y;
        float forward, backward, left, right;
    };
    // He faces +x; +y is on his right.
    const Case cases[] = {
        {"ahead", 300, 0, 1, 0, 0, 0},
        {"sideways right", 0, 300, 0, 0, 0, 1},
        {"sideways left", 0, -300, 0, 0, 1, 0},
        {"straight back", -300, 0, 0, 1, 0, 0},
        {"half right", 200, 200, 0.5f, 0, 0, 0.5f},
    };
    for (const Case& c : cases)
    {
        walker()->stop();
        m_scene->place_char(m_keeper, 0, 0, 0);
        ASSERT_TRUE(walker()->move_to(c.x, c.y, true));
        // 0.13 s, by then the curve is laid.
        m_keeper->update(0.13f);
        ASSERT_TRUE(walker()->has_curve()) << c.name;
        EXPECT_NEAR(weight("forward"), c.forward, 1e-4) << c.name;
        EXPECT_NEAR(weight("backward"), c.backward, 1e-4) << c.name;
        EXPECT_NEAR(weight("left"), c.left, 1e-4) << c.name;
        EXPECT_NEAR(weight("right"), c.right, 1e-4) << c.name;
    }
}

// Travel sideways with "move" still faded out: the clips have not moved him
// yet, and still he turns towards the way, not towards heading 0.
TEST_F(Walker_test, the_first_step_turns_towards_the_curve)
{
    m_scene->place_char(m_keeper, 0, 0, 0.0f);
    ASSERT_TRUE(walker()->move_to(0, 300, true));
    m_keeper->update(0.13f);
    // At 2π per second, 0.13 s of turning gives 0.13 · 2π ≈ 0.82, towards the target on his right.
    EXPECT_NEAR(heading_of(*m_keeper), 0.13f * 2 * k_pi, 1e-3);
}

TEST_F(Walker_test, a_near_order_while_walking_stops_with_one_event)
{
    ASSERT_TRUE(walker()->move_to(600, 0));
    start_walking();
    for (int i = 0; i < 25; ++i)
        step(*m_scene);
    ASSERT_TRUE(walker()->is_moving());
    const float x = m_keeper->get_x();
    // He has moved off the start.
    EXPECT_GT(x, 10.0f);
    // 20 units ahead is a near order, so it ends the walk on the spot with one event.
    ASSERT_TRUE(walker()->move_to(x + 20, 0));
    EXPECT_FALSE(walker()->is_moving());
    EXPECT_EQ(m_ends.count, 1);
    for (int i = 0; i < 50; ++i)
        step(*m_scene);
    EXPECT_EQ(m_ends.count, 1);
    EXPECT_FALSE(walker()->has_curve());
}

TEST_F(Walker_test, stop_ends_a_walk_once_and_arrival_turns_to_the_end_direction)
{
    // Stop while idle sends nothing.
    walker()->stop();
    EXPECT_EQ(m_ends.count, 0);
    ASSERT_TRUE(walker()->move_to(300, 0));
    start_walking();
    walker()->stop();
    walker()->stop();
    // Two stops in a row still give one event.
    EXPECT_EQ(m_ends.count, 1);
    EXPECT_FALSE(walker()->is_moving());

    ASSERT_TRUE(walker()->move_to(0, 300, true));
    // Set after move_to, because each order forgets the end direction.
    walker()->set_end_direction(k_pi);
    ASSERT_TRUE(walk_to_the_end());
    // On arrival he starts turning to the end direction.
    EXPECT_TRUE(m_keeper->get_animation_tree()->is_rotating());
    for (int i = 0; i < 60; ++i)
        step(*m_scene);
    // Absolute value, because π and −π are the same heading.
    EXPECT_NEAR(std::fabs(heading_of(*m_keeper)), k_pi, 1e-3);
    // Every order forgets the end direction.
    ASSERT_TRUE(walker()->move_to(0, 0, true));
    ASSERT_TRUE(walk_to_the_end());
    // Without an end direction, arrival starts no turn.
    EXPECT_FALSE(m_keeper->get_animation_tree()->is_rotating());
}

TEST_F(Walker_test, the_ground_carries_him_at_height_plus_offsets)
{
    m_keeper->set_z_offset(5.0f);
    m_scene->place_char(m_keeper, -600, 0, 0);
    const Heightmap* ground = m_scene->get_current_height_map();
    ASSERT_NE(ground, nullptr);
    // His height above the ground is the z offset plus the model's z.
    const float offsets = m_keeper->get_z_offset() + m_keeper->get_model_z();
    ASSERT_TRUE(walker()->move_to(600, 40));
    for (int i = 0; i < 1000 && walker()->is_moving(); ++i)
    {
        step(*m_scene);
        // Checked at every step, not only at the end.
        ASSERT_NEAR(m_keeper->get_z_absolute(), ground->get_height(m_keeper->get_x(), m_keeper->get_y()) + offsets,
                    1e-3)
            << "step " << i;
    }
    EXPECT_FALSE(walker()->is_moving());
    EXPECT_EQ(m_ends.count, 1);
    // Within 0.5 of 80 plus the offsets.
    EXPECT_NEAR(m_keeper->get_z_absolute(), 80.0f + offsets, 0.5f);
}

TEST_F(Walker_test, orders_without_a_way_are_refused_and_change_nothing)
{
    // A closed box of walls around (600, 0).
    std::vector<std::string> rows(101, std::string(101, '.'));
    // i − 30 runs from 45 to 55, so the four writes draw the box's top and bottom rows 45 and 55
    // and its left and right columns 75 and 85.
    for (int i = 75; i <= 85; ++i)
        rows[45][i] = rows[55][i] = rows[i - 30][75] = rows[i - 30][85] = '#';
    // start needs a fresh hub; with m_keeper null, the fixture's TearDown skips the keeper of the
    // old scene.
    Hub_test::TearDown();
    m_keeper = nullptr;
    start(rows);
    ASSERT_TRUE(walker()->move_to(-300, 0));
    start_walking();
    const float length = walker()->get_path_length();
    // The refused order leaves the running walk as it was: same path, no event, and it still ends
    // at (−300, 0).
    EXPECT_FALSE(walker()->move_to(600, 0));
    EXPECT_TRUE(walker()->is_moving());
    EXPECT_EQ(walker()->get_path_length(), length);
    EXPECT_EQ(m_ends.count, 0);
    ASSERT_TRUE(walk_to_the_end());
    EXPECT_NEAR(m_keeper->get_x(), -300.0f, 0.01);
}

TEST_F(Walker_test, without_a_collision_map_orders_are_refused_and_without_heights_the_ground_is_0)
{
    walker()->remove_event_listener("action_end", &m_ends);
    Hub_test::TearDown();
    m_keeper = nullptr;
    start({}, true, false);
    // No collision map: orders are refused.
    EXPECT_FALSE(walker()->move_to(300, 0));
    EXPECT_FALSE(walker()->is_moving());

    walker()->remove_event_listener("action_end", &m_ends);
    Hub_test::TearDown();
    m_keeper = nullptr;
    start({}, false, true);
    m_keeper->set_z_offset(3.0f);
    ASSERT_TRUE(walker()->move_to(300, 0));
    ASSERT_TRUE(walk_to_the_end());
    // No height map: his z is just the offsets.
    EXPECT_NEAR(m_keeper->get_z_absolute(), 3.0f + m_keeper->get_model_z(), 1e-4);
}

// Models whose clips carry no root motion never get anywhere: an order
// leaves them walking on the spot (the Cesium man's sway moves him a little).
TEST_F(Walker_test, models_without_root_motion_stay_moving_where_they_stand)
{
    add_resource("models/CesiumMan.glb",
                 System_info::read_file(std::string(ENGINE_SOURCE_DIR) + "/engine/gfx_api/tests/data/gltf/CesiumMan.glb"));
    struct Case
    {
        const char* id;
        const char* model;
        const char* clip;
    };
    // The fox's clip is named by its model path plus "#Walk"; the Cesium model path is used as it
    // is.
    for (const Case& c : {Case{"fox", "characters/fox/Fox.glb", "#Walk"}, Case{"cesium", "models/CesiumMan.glb", ""}})
    {
        Character* walker_model = m_scene->create_char(c.id, c.model);
        ASSERT_NE(walker_model, nullptr) << c.id;
        Anim_tree* tree = walker_model->get_animation_tree();
        // These models have no gait tree, so a "move" blend with one "forward" clip is built by
        // hand.
        auto* move = tree->make_node<Anim_tree_blend>("move");
        move->add_node(tree->make_node<Anim_tree_animation>(
            "forward", Animation_manager::get_instance()->get_animation(std::string(c.model) + c.clip)));
        tree->set_root(move);
        m_scene->place_char(walker_model, -500, 300, 0);
        ASSERT_TRUE(walker_model->get_char_move()->move_to(-200, 300, true)) << c.id;
        for (int i = 0; i < 150; ++i)
            step(*m_scene);
        // After 150 steps he is still moving and within 5 units of the start.
        EXPECT_TRUE(walker_model->get_char_move()->is_moving()) << c.id;
        EXPECT_NEAR(walker_model->get_x(), -500.0f, 5.0f) << c.id;
        EXPECT_NEAR(walker_model->get_y(), 300.0f, 5.0f) << c.id;
    }
}

// The demo's cliff path: up the winding path to the lighthouse door, on the
// ground of its height map at every step.
TEST_F(Walker_test, up_the_cliff_path_on_its_ground)
{
    // The generated scene goes, and its keeper with it.
    walker()->remove_event_listener("action_end", &m_ends);
    // The listener is removed first and m_keeper set to null, so TearDown does not reach the
    // keeper of the replaced scene.
    m_keeper = nullptr;
    Game_hub::get_instance()->get_scene_manager()->set_current_scene("scenes/path");
    auto* path = dynamic_cast<Adventure_scene*>(Game_hub::get_instance()->get_scene_manager()->get_current_scene());
    ASSERT_NE(path, nullptr);
    Character* keeper = path->create_char("keeper", k_keeper);
    ASSERT_NE(keeper, nullptr);
    build_gait_tree(*keeper);
    keeper->set_z_offset(2.0f);
    path->place_char(keeper, -300, 100, 5.5f);
    Action_end_counter ends;
    keeper->get_char_move()->add_event_listener("action_end", &ends);
    const Heightmap* ground = path->get_current_height_map();
    ASSERT_NE(ground, nullptr);
    const float start_z = keeper->get_z_absolute();
    ASSERT_TRUE(keeper->get_char_move()->move_to(520, -980));
    int steps = 0;
    // Up to 3000 steps, with the height checked at each one.
    for (; steps < 3000 && keeper->get_char_move()->is_moving(); ++steps)
    {
        step(*path);
        ASSERT_NEAR(keeper->get_z_absolute(),
                    ground->get_height(keeper->get_x(), keeper->get_y()) + 2.0f + keeper->get_model_z(), 1e-2)
            << "step " << steps;
    }
    EXPECT_FALSE(keeper->get_char_move()->is_moving());
    EXPECT_EQ(ends.count, 1);
    // He climbed more than 100 units.
    EXPECT_GT(keeper->get_z_absolute() - start_z, 100.0f);
    EXPECT_NEAR(keeper->get_x(), 520.0f, 10.0f);
    EXPECT_NEAR(keeper->get_y(), -980.0f, 10.0f);
    // Removed before ends goes out of scope, since the walker still holds a pointer to it.
    keeper->get_char_move()->remove_event_listener("action_end", &ends);
}
