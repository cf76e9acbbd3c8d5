// An adventure scene's characters: making and finding them, routing round
// them, region triggers over them, and picking them under a screen point.

#include "walk_scene.h"

#include "characters/picking.h"
#include "device/render_context.h"
#include "maps/routing.h"
#include "time/update_group.h"
#include "triggers/region_trigger.h"
#include "triggers/region_trigger_event.h"

#include <cmath>

using namespace scene_test;
using namespace walk_test;

namespace {

// Fixture whose m_scene is the adventure scene built from the "walk" files of write_walk_scene,
// with the default height map and collision map and no walls. The Picking_test fixture derived
// from it loads its own scene instead.
class Scene_characters_test : public Hub_test
{
protected:
    void SetUp() override
    {
        Hub_test::SetUp();
        // The factory is set before set_current_scene, so the scene manager can use it to build
        // the scene that the cast below expects to be an Adventure_scene.
        Game_hub::get_instance()->get_scene_manager()->set_scene_factory(&m_factory);
        // Every generated file goes through add_resource, so the manifest, sprite, height map and
        // area map under "scenes/walk/" all exist before the scene is loaded.
        write_walk_scene([this](const std::string& id, const std::string& content) { add_resource(id, content); },
                         "walk");
        Game_hub::get_instance()->get_scene_manager()->set_current_scene("scenes/walk");
        // dynamic_cast gives null if another kind of scene was built, and the ASSERT then stops
        // the test before m_scene is used.
        m_scene = dynamic_cast<Adventure_scene*>(Game_hub::get_instance()->get_scene_manager()->get_current_scene());
        ASSERT_NE(m_scene, nullptr);
    }

    Character* keeper(const std::string& id)
    {
        // create_char returns null for an identifier already in use or for a model that cannot be
        // loaded; the gait tree is built only on a real character, and null is handed back to the
        // caller.
        Character* character = m_scene->create_char(id, k_keeper);
        if (character)
            build_gait_tree(*character);
        return character;
    }

    // A game step as the game module makes it: the scene, then "update".
    void game_step()
    {
        step(*m_scene);
        // The 0.02 passed here matches the default elapsed time of step(). The region-trigger test
        // advances time only through this method.
        Update_event update(Game_hub::get_instance(), 0.02f);
        Game_hub::get_instance()->dispatch_event(update);
    }

    Adventure_scene_factory m_factory;
    Adventure_scene* m_scene = nullptr;
};

} // namespace

TEST_F(Scene_characters_test, characters_are_made_once_per_identifier_and_kept_in_order)
{
    Character* first = keeper("keeper");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->get_identifier(), "keeper");
    // A second "keeper" and a model that cannot be loaded both give null, and neither changes the
    // count.
    EXPECT_EQ(m_scene->create_char("keeper", k_keeper), nullptr);
    EXPECT_EQ(m_scene->create_char("ghost", "characters/ghost/missing.glb"), nullptr);
    EXPECT_EQ(m_scene->get_char_count(), 1);
    Character* second = m_scene->create_char("fox", "characters/fox/Fox.glb");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(m_scene->get_char_count(), 2);
    EXPECT_EQ(m_scene->get_char_by_index(0), first);
    EXPECT_EQ(m_scene->get_char_by_index(1), second);
    // Indices follow creation order; 2 is one past the end and -1 is below the start, and both
    // give null.
    EXPECT_EQ(m_scene->get_char_by_index(2), nullptr);
    EXPECT_EQ(m_scene->get_char_by_index(-1), nullptr);
    EXPECT_EQ(m_scene->get_char("fox"), second);
    EXPECT_EQ(m_scene->get_char("nobody"), nullptr);
    // The keeper's feet; the fox has other bones.
    EXPECT_GE(first->get_foot_bone_left(), 0);
    EXPECT_GE(first->get_foot_bone_right(), 0);
    EXPECT_NE(first->get_foot_bone_left(), first->get_foot_bone_right());
    // The fox model gives -1 where the keeper's foot bones give an index.
    EXPECT_EQ(second->get_foot_bone_left(), -1);

    EXPECT_TRUE(m_scene->place_char(first, 200, -100, 1.0f));
    EXPECT_EQ(first->get_x(), 200.0f);
    EXPECT_NEAR(first->get_direction(), 1.0f, 1e-5);
    const float z = first->get_z_absolute();
    EXPECT_TRUE(m_scene->set_char_z_offset(first, 0.5f));
    // The offset is added to the character's absolute z: 0.5 above the value read before.
    EXPECT_NEAR(first->get_z_absolute(), z + 0.5f, 1e-4);
    // Null characters are refused with false rather than dereferenced.
    EXPECT_FALSE(m_scene->place_char(nullptr, 0, 0, 0));
    EXPECT_FALSE(m_scene->set_char_z_offset(nullptr, 1));

    m_scene->set_listener_object(first);
    EXPECT_EQ(m_scene->get_listener_object(), first);
    m_scene->set_listener_position(1, 2, 3);
    // A fixed listener position replaces the listener object.
    EXPECT_EQ(m_scene->get_listener_object(), nullptr);

    m_scene->set_listener_object(first);
    // Unloading removes every character and clears the listener object, which pointed at one of
    // them.
    m_scene->unload_resources();
    EXPECT_EQ(m_scene->get_char_count(), 0);
    EXPECT_EQ(m_scene->get_listener_object(), nullptr);
}

// Other characters are soft obstacles: a straight way past one keeps to its
// side, and the walker itself is no obstacle to its own way.
TEST_F(Scene_characters_test, routing_goes_round_other_characters)
{
    Character* walker = keeper("keeper");
    Character* fox = m_scene->create_char("fox", "characters/fox/Fox.glb");
    ASSERT_NE(fox, nullptr);
    m_scene->place_char(walker, -400, 0, 0);
    m_scene->place_char(fox, 0, 0, 0);
    const Area_map& map = *m_scene->get_current_collision_map();
    auto corners = [&](const void* walking) {
        // Costs come from the collision map plus the scene's characters; `walking` names the
        // character whose own cost is left out.
        Routing_map costs(map, *m_scene, m_scene->get_char_count(), walking);
        Routing routing(costs);
        // Arguments are cells: cell 30 is x = -1000 + 30 · 20 = -400 (the walker's place), cell 50
        // is y = 0, and cell 70 is x = 400. The straight line between them crosses the fox at (0,
        // 0).
        EXPECT_TRUE(routing.find_path(30, 50, 70, 50));
        // Two points means a straight run from start to end; more means a way round.
        return routing.get_calculated_path().size();
    };
    // From the keeper's own place: he is no obstacle to himself.
    EXPECT_GT(corners(walker), 2u);
    // With blocking turned off the fox costs nothing, and the path is straight again.
    fox->set_block_routing(false);
    EXPECT_EQ(corners(walker), 2u);
    fox->set_block_routing(true);
    // A hidden fox is no obstacle either, even with blocking turned back on.
    fox->set_visible(false);
    EXPECT_EQ(corners(walker), 2u);
}

TEST_F(Scene_characters_test, region_triggers_hear_characters_walk_through)
{
    struct Recorder : Event_listener
    {
        void handle_event(Event& event) override
        {
            // The static_cast holds only because the recorder listens to "region_trigger" events
            // alone.
            auto& change = static_cast<Region_trigger_event&>(event);
            seen.push_back((change.is_enter_event() ? "enter " : "leave ") + std::to_string(change.get_region_identifier()) +
                           " " + change.get_object_identifier());
        }
        std::vector<std::string> seen;
    } recorder;
    Character* walker = keeper("keeper");
    m_scene->place_char(walker, -300, 0, 0);
    Region_trigger trigger;
    trigger.add_event_listener("region_trigger", &recorder);
    EXPECT_EQ(trigger.add_region(-100, -50, 100, 50), 0);
    // Regions are numbered in the order they are added. Walking along y = 0 from -300 to 300
    // enters 0 at x = -100, enters 1 at x = 50, leaves 0 at x = 100 and leaves 1 at x = 150, which
    // is the expected order.
    EXPECT_EQ(trigger.add_region(50, -50, 150, 50), 1);
    ASSERT_TRUE(walker->get_char_move()->move_to(300, 0, true));
    // At most 1000 steps, that is 20 seconds of game time, so a walk that never ends cannot hang
    // the test.
    for (int i = 0; i < 1000 && walker->get_char_move()->is_moving(); ++i)
        game_step();
    // One more step after the walk ends; the recorded events are checked only after it.
    game_step();
    EXPECT_EQ(recorder.seen,
              (std::vector<std::string>{"enter 0 keeper", "enter 1 keeper", "leave 0 keeper", "leave 1 keeper"}));
    trigger.remove_event_listener("region_trigger", &recorder);
}

namespace {

// A scene seen straight along +y from (0, -1000, 40): its painted
// background lies 1505 units ahead (depth 0.5 between the planes 10 and
// 3000), at y = 505.
class Picking_test : public Scene_characters_test
{
protected:
    void SetUp() override
    {
        // Calls Hub_test::SetUp directly rather than the base fixture's SetUp, so no walk scene is
        // written; the pick scene has a camera and background but no height or collision map.
        Hub_test::SetUp();
        Game_hub::get_instance()->get_scene_manager()->set_scene_factory(&m_factory);
        add_resource("scenes/pick/scene", "[sprites]\nbackground=scenes/pick/background.sprite\n"
                                          "[cameras]\ncamera_list=camera\ncamera=\n"
                                          "[camera]\nbackplane_z=3000\nfrontplane_z=10\n"
                                          "horizontal_viewing_angle=1.2\nvertical_viewing_angle=0.9\n"
                                          "look_x=0\nlook_y=1\nlook_z=0\nup_x=0\nup_y=0\nup_z=1\n"
                                          "pos_x=0\npos_y=-1000\npos_z=40\n");
        add_resource("scenes/pick/background.sprite", sprite_manifest("BACKGROUND_WITH_Z_BUFFER", 200, 200));
        add_resource("scenes/pick/background.dds", dxt1_solid(200, 200));
        // A flat depth of 0.5 over the whole background puts it at y = 505, as the fixture comment
        // states, in front of the hidden keeper at y = 700.
        add_resource("scenes/pick/background_z.dds", depth_flat(200, 200, 0.5f));
        Game_hub::get_instance()->get_scene_manager()->set_current_scene("scenes/pick");
        m_scene = dynamic_cast<Adventure_scene*>(Game_hub::get_instance()->get_scene_manager()->get_current_scene());
        ASSERT_NE(m_scene, nullptr);
    }

    // The middle of the window: the ray along the camera's look.
    long middle_x() const { return context()->get_width() / 2; }
    long middle_y() const { return context()->get_height() / 2; }
};

} // namespace

TEST_F(Picking_test, characters_under_the_point_come_nearest_first)
{
    Character* fox = m_scene->create_char("fox", "characters/fox/Fox.glb");
    ASSERT_NE(fox, nullptr);
    fox->set_scale(0.01f);
    Character* keeper_far = keeper("keeper");
    Character* double_near = keeper("double");
    Character* hidden = keeper("hidden");
    Character* behind = keeper("behind");
    // Facing the camera, along the ray: the double nearest, then the fox,
    // then the keeper; one beyond the painting, one behind the camera.
    m_scene->place_char(double_near, 0, -600, 0);
    m_scene->place_char(fox, 0, -200, 0);
    m_scene->place_char(keeper_far, 0, 200, 0);
    // At y = 700 this keeper lies beyond the background at y = 505. At y = -1300 the other lies
    // behind the camera at y = -1000.
    m_scene->place_char(hidden, 0, 700, 0);
    m_scene->place_char(behind, 0, -1300, 0);
    for (Character* character : {fox, keeper_far, double_near, hidden, behind})
        character->update(0.0f);

    // Distances from the camera along +y: the double at 400, the fox at 800 and the keeper at
    // 1200, which gives the order expected below.
    const Characters hits = pick_characters(middle_x(), middle_y());
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0], double_near);
    EXPECT_EQ(hits[1], fox);
    EXPECT_EQ(hits[2], keeper_far);
    // pick_character gives the nearest hit, and pick_character_id gives its identifier.
    EXPECT_EQ(pick_character(middle_x(), middle_y()), double_near);
    EXPECT_EQ(pick_character_id(middle_x(), middle_y()), "double");
    tpicked_things things{picked_thing{hidden}};
    // The entry placed in the list beforehand does not survive: the list ends with the same three
    // hits, with the fox second.
    pick(middle_x(), middle_y(), things);
    ASSERT_EQ(things.size(), 3u);
    EXPECT_EQ(things[1].granny_object, fox);

    // Invisible characters are not picked; nothing under a corner.
    double_near->set_visible(false);
    EXPECT_EQ(pick_character_id(middle_x(), middle_y()), "fox");
    // The ray through (2, 2) misses every character; the identifier then comes back as an empty
    // string.
    EXPECT_TRUE(pick_characters(2, 2).empty());
    EXPECT_EQ(pick_character(2, 2), nullptr);
    EXPECT_EQ(pick_character_id(2, 2), "");
}
