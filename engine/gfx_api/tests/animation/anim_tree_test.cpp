// Animation trees on the walker fixture: fades, turns, node structure,
// blends and masks, root motion, the view-direction controller and the
// refusals of structural mistakes.

#include "animation/anim_tree.h"
#include "animation/anim_tree_animation.h"
#include "animation/anim_tree_blend.h"
#include "animation/anim_tree_crossfade.h"
#include "animation/anim_tree_view_direction.h"
#include "animation/track_mask.h"
#include "models/walker_fixture.h"

#include <cmath>

using model_test::Walker_test;

namespace {

// 2π as a float, used to wrap expected headings.
constexpr float k_two_pi = 6.2831855f;

} // namespace

// fade_in(1) ramps the weight linearly, so half the time gives half the weight.
TEST_F(Walker_test, a_fade_reaches_its_target_in_its_time_and_overlapping_fades_average)
{
    Anim_tree_animation* a = m_tree->make_node<Anim_tree_animation>("a", clip("walk"));
    ASSERT_NE(a, nullptr);
    m_tree->set_root(a);
    // A freshly made node starts at weight 0.
    EXPECT_EQ(a->get_weight(), 0.0f);
    a->fade_in(1.0f);
    step(0.5f);
    EXPECT_NEAR(a->get_weight(), 0.5f, 1e-4);
    // is_fading stays true until every fade in the tree has finished.
    EXPECT_TRUE(m_tree->is_fading());
    step(0.5f);
    EXPECT_FLOAT_EQ(a->get_weight(), 1.0f);
    EXPECT_FALSE(m_tree->is_fading());

    // Targets 1 and 0 from 0.5, half-way: their average.
    a->set_weight(0.5f, true);
    // Two fades now run at once. Half-way through, the first alone would give 0.75 and the second
    // 0.25; their average is the expected 0.5.
    a->fade_in(1.0f, 1.0f);
    a->fade_out(1.0f, 0.0f);
    step(0.5f);
    EXPECT_NEAR(a->get_weight(), 0.5f, 1e-4);
    // cancel_fades drops both fades and leaves the weight where it is.
    a->cancel_fades();
    EXPECT_FALSE(m_tree->is_fading());
}

TEST_F(Walker_test, a_delayed_fade_takes_its_start_weight_when_it_starts)
{
    Anim_tree_animation* a = m_tree->make_node<Anim_tree_animation>("a", clip("walk"));
    m_tree->set_root(a);
    // The third argument delays the start by 0.5 s; during the delay the weight is left alone.
    a->fade_in(1.0f, 1.0f, 0.5f);
    step(0.25f);
    EXPECT_EQ(a->get_weight(), 0.0f);
    // Set during the delay; the fade reads its start weight only when it begins, so 0.4 is what it
    // fades from.
    a->set_weight(0.4f, false);
    // 0.4 + 0.25 × (1 − 0.4) = 0.55.
    step(0.5f);
    // Started at 10.5 from 0.4; at 10.75 a quarter of the way to 1.
    EXPECT_NEAR(a->get_weight(), 0.55f, 1e-4);
}

TEST_F(Walker_test, turns_go_the_short_way_and_one_after_the_other)
{
    // A "still" clip as root; test a_zero_length_clip shows it has length 0, so the clip itself
    // adds no motion to the turns.
    m_tree->set_root(m_tree->make_node<Anim_tree_animation>("a", clip("still")));
    struct Case
    {
        float from, to, expected_end;
        bool decreasing_first;
    };
    // Every expected end lies in [0, 2π). From 0 to 7 the short way increases by 7 − 2π ≈ 0.72.
    // From 0.1 to 6 the difference 5.9 exceeds π, so the turn decreases through 0. −20 wraps to
    // −20 + 4·2π ≈ 5.13, which lies 4.13 above 1, so it also goes down.
    const Case cases[] = {
        {0.0f, 7.0f, 7.0f - k_two_pi, false},
        {0.1f, 6.0f, 6.0f, true},
        {6.0f, 0.1f, 0.1f, false},
        // Far-off headings wrap by floored remainder.
        {1.0f, -20.0f, -20.0f + 4 * k_two_pi, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.to);
        m_object->set_direction(c.from);
        // Turned through the object for the cases and through the tree for the queued turns below.
        m_object->rotate(1.0f, c.to);
        EXPECT_TRUE(m_object->get_animation_tree()->is_rotating());
        // A quarter of the one-second turn.
        step(0.25f);
        const float first = m_object->get_direction();
        // std::remainder maps the signed change into [−π, π], so a move that crosses 0 still reads
        // as a small step with the right sign.
        const float moved = std::remainder(first - c.from, k_two_pi);
        EXPECT_EQ(moved < 0.0f, c.decreasing_first) << first;
        // Three more quarters finish the turn.
        for (int i = 0; i < 3; ++i)
            step(0.25f);
        EXPECT_NEAR(m_object->get_direction(), c.expected_end, 1e-4);
        EXPECT_FALSE(m_tree->is_rotating());
    }

    // A second turn waits for the first.
    m_object->set_direction(0.0f);
    // Both turns go to the tree, and the second queues behind the first.
    m_tree->rotate(1.0f, 1.0f);
    m_tree->rotate(1.0f, 2.0f);
    // A turn completes in the step that would reach its end.
    for (int i = 0; i < 3; ++i)
        step(0.25f);
    EXPECT_NEAR(m_object->get_direction(), 1.0f, 1e-4);
    // The first turn is done, but the queued one is still pending.
    EXPECT_TRUE(m_tree->is_rotating());
    step(0.25f);
    // One more step brings the heading to the second target.
    EXPECT_NEAR(m_object->get_direction(), 2.0f, 1e-4);
    EXPECT_FALSE(m_tree->is_rotating());
}

TEST_F(Walker_test, a_crossfade_takes_two_children_the_first_at_weight_one)
{
    auto* fade = m_tree->make_node<Anim_tree_crossfade>("fade");
    auto* a = m_tree->make_node<Anim_tree_animation>("a", clip("walk"));
    auto* b = m_tree->make_node<Anim_tree_animation>("b", clip("jog"));
    auto* c = m_tree->make_node<Anim_tree_animation>("c", clip("nod"));
    // A crossfade holds two children; the third is refused, and the log holds the text of the
    // failed condition.
    EXPECT_TRUE(fade->add_node(a));
    EXPECT_TRUE(fade->add_node(b));
    EXPECT_FALSE(fade->add_node(c));
    EXPECT_TRUE(m_log.contains("GrannyGetBlendDagNodeChildrenCount( get_dag_node() ) < 2"));
    // The first child gets weight 1 and the second 0.
    EXPECT_EQ(a->get_weight(), 1.0f);
    EXPECT_EQ(b->get_weight(), 0.0f);
    EXPECT_EQ(fade->get_child_count(), 2);
    EXPECT_EQ(fade->get_child(1), b);
    EXPECT_EQ(fade->get_type(), ANIM_TREE_CROSSFADE);
    // Removing the first child moves b to index 0.
    EXPECT_TRUE(fade->remove_node(a));
    EXPECT_EQ(fade->get_child(0), b);
}

TEST_F(Walker_test, build_sub_tree_chains_crossfades_closed_or_open)
{
    auto* closed = m_tree->make_node<Anim_tree_crossfade_subtree>("closed");
    closed->add_animation_to_list(clip("walk"), "A");
    closed->add_animation_to_list(clip("jog"), "B");
    closed->add_animation_to_list(clip("lift"), "C");
    // With three clips the root holds a nested crossfade and "A", and the nested one holds "C"
    // then "B": later entries sit deeper, and the deepest first child is the last added.
    ASSERT_TRUE(closed->build_sub_tree(false));
    ASSERT_EQ(closed->get_child_count(), 2);
    Anim_tree_node* c1 = closed->get_child(0);
    EXPECT_EQ(c1->get_type(), ANIM_TREE_CROSSFADE);
    EXPECT_EQ(closed->get_child(1)->get_node_name(), "A");
    ASSERT_EQ(c1->get_child_count(), 2);
    EXPECT_EQ(c1->get_child(0)->get_node_name(), "C");
    EXPECT_EQ(c1->get_child(1)->get_node_name(), "B");
    // "C" is a crossfade's first child, so it gets weight 1.
    EXPECT_EQ(m_tree->get_node("C")->get_weight(), 1.0f);
    EXPECT_EQ(closed->get_count_animation_nodes(), 3);
    EXPECT_EQ(closed->get_deepest_crossfade(), c1);
    EXPECT_EQ(closed->get_type(), ANIM_TREE_CROSSFADE_SUBTREE);

    auto* open = m_tree->make_node<Anim_tree_crossfade_subtree>("open");
    open->add_animation_to_list(clip("walk"), "D");
    open->add_animation_to_list(clip("jog"), "E");
    // With true the chain ends in an empty crossfade, level2, that later builds fill.
    ASSERT_TRUE(open->build_sub_tree(true));
    Anim_tree_node* level1 = open->get_child(0);
    EXPECT_EQ(open->get_child(1)->get_node_name(), "D");
    Anim_tree_node* level2 = level1->get_child(0);
    EXPECT_EQ(level1->get_child(1)->get_node_name(), "E");
    EXPECT_EQ(level2->get_child_count(), 0);
    EXPECT_EQ(open->get_deepest_crossfade(), level2);
    // A later build goes on at the open end.
    open->add_animation_to_list(clip("nod"), "F");
    // F goes into the open crossfade left by the previous build.
    ASSERT_TRUE(open->build_sub_tree(false));
    EXPECT_EQ(level2->get_child(0)->get_node_name(), "F");

    // With nothing new in the list, a further build is refused.
    EXPECT_FALSE(open->build_sub_tree(false));
    // Removing "F" by name is refused here as well.
    EXPECT_FALSE(open->remove_animation("F"));
}

TEST_F(Walker_test, blends_normalise_their_weights_and_fill_small_totals_with_the_rest_pose)
{
    auto* blend = m_tree->make_node<Anim_tree_blend>("blend");
    auto* lift = m_tree->make_node<Anim_tree_animation>("lift", clip("lift"));
    auto* nod = m_tree->make_node<Anim_tree_animation>("nod", clip("nod"));
    blend->add_node(lift);
    blend->add_node(nod);
    m_tree->set_root(blend);
    // Half a second into the clips, where lift puts the leg at −15.
    step(0.5f);
    // Lift keys the leg 20 cm below Bip01 at 0 s and 10 cm below at 1 s.
    struct Case
    {
        float lift, nod, leg_z;
    };
    // Weights are divided by their total. 0.5 alone becomes 1, giving −15. 2 and 2 become 0.5
    // each, and the nod's half is the rest leg at −20, giving −17.5. A total of 0.05 is below 0.2,
    // so the rest pose fills the remaining 0.15. With nothing weighted, the leg is at rest.
    const Case cases[] = {
        {0.5f, 0.0f, -15.0f},
        // The nod keys no leg: its half is the leg at rest.
        {2.0f, 2.0f, -17.5f},
        // 0.05 of the pose and 0.15 of the rest pose.
        {0.05f, 0.0f, (0.05f * -15.0f + 0.15f * -20.0f) / 0.2f},
        {0.0f, 0.0f, -20.0f},
    };
    for (const Case& c : cases)
    {
        lift->set_weight(c.lift, true);
        nod->set_weight(c.nod, true);
        // Weights changed without a step, so the pose is marked for recomputation before it is
        // read.
        m_tree->mark_pose_dirty();
        EXPECT_NEAR(bone_position("Leg").z, c.leg_z, 1e-3) << c.lift << " " << c.nod;
    }

    // Only children heavier than the maximum come down, losing their fades.
    lift->set_weight(0.2f, true);
    nod->set_weight(0.5f, true);
    nod->fade_in(1.0f);
    // nod at 0.5 is above the maximum and comes down to 0.3, losing its fade; lift at 0.2 is left
    // as it is.
    blend->set_max_weight(0.3f);
    EXPECT_EQ(lift->get_weight(), 0.2f);
    EXPECT_EQ(nod->get_weight(), 0.3f);
    EXPECT_FALSE(m_tree->is_fading());
}

TEST_F(Walker_test, masks_come_from_the_bones_and_restrict_a_crossfade)
{
    EXPECT_EQ(m_object->list_track_masks(), (Stringvec{"Eyes", "Head"}));
    const Track_mask* head = m_object->get_track_mask("Head");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(m_object->get_track_mask("Tail"), nullptr);
    EXPECT_EQ(head->get_weight(m_object->get_bone_index("Spine")), 0.0f);
    EXPECT_EQ(head->get_weight(m_object->get_bone_index("Head")), 1.0f);
    // A mask can weight a bone partly.
    EXPECT_EQ(head->get_weight(m_object->get_bone_index("Eye")), 0.5f);
    // A bone without the member takes its parent's weight.
    EXPECT_EQ(head->get_weight(m_object->get_bone_index("Gaze")), 1.0f);
    EXPECT_EQ(m_object->get_track_mask("Eyes")->get_weight(m_object->get_bone_index("Head")), 0.0f);

    // The mask chooses per bone between the two children: bones weighted 0 follow the first child,
    // and bones weighted 1 follow the second.
    auto* fade = m_tree->make_node<Anim_tree_crossfade>("fade", m_object->get_track_mask("Head"));
    auto* lift = m_tree->make_node<Anim_tree_animation>("lift", clip("lift"));
    auto* still = m_tree->make_node<Anim_tree_animation>("still", clip("still"));
    fade->add_node(lift);
    fade->add_node(still);
    m_tree->set_root(fade);
    // still at weight 1, so masked bones take its pose fully.
    still->set_weight(1.0f, true);
    step(0.5f);
    // The leg (mask 0) follows the first child, the head the second: the
    // eye swings 90 degrees about the head.
    EXPECT_NEAR(bone_position("Leg").z, -15.0f, 1e-3);
    const Vector3 eye = bone_position("Eye");
    EXPECT_NEAR(eye.x, 10.0f, 1e-3);
    EXPECT_NEAR(eye.z, 75.0f, 1e-3);
}

TEST_F(Walker_test, a_zero_length_clip_holds_its_pose_at_progress_zero)
{
    auto* still = m_tree->make_node<Anim_tree_animation>("still", clip("still"));
    m_tree->set_root(still);
    EXPECT_EQ(clip("still")->get_animation_length(), 0.0f);
    // Steps on a zero-length clip leave its progress at 0.
    for (int i = 0; i < 3; ++i)
        step(0.02f);
    EXPECT_EQ(still->get_relative_progress(), 0.0f);
    const Vector3 eye = bone_position("Eye");
    EXPECT_NEAR(eye.x, 10.0f, 1e-3);
    EXPECT_NEAR(eye.z, 75.0f, 1e-3);
    // Setting progress to the end is accepted, and the pose that follows is still a number.
    EXPECT_TRUE(still->set_relative_progress(1.0f));
    EXPECT_FALSE(std::isnan(bone_position("Eye").x));
}

TEST_F(Walker_test, progress_speed_and_looping_follow_the_clip_clock)
{
    auto* walk = m_tree->make_node<Anim_tree_animation>("walk", clip("walk"));
    m_tree->set_root(walk);
    // 0.25 s gives progress 0.25, so the walk clip lasts one second.
    step(0.25f);
    EXPECT_NEAR(walk->get_relative_progress(), 0.25f, 1e-4);
    walk->set_animation_speed(2.0f);
    // At speed 2, 0.25 s adds 0.5: 0.25 + 0.5 = 0.75.
    step(0.25f);
    EXPECT_NEAR(walk->get_relative_progress(), 0.75f, 1e-4);
    EXPECT_TRUE(walk->set_relative_progress(0.5f));
    EXPECT_NEAR(walk->get_relative_progress(), 0.5f, 1e-4);
    // Progress outside [0, 1] is refused, and the range condition is logged.
    EXPECT_FALSE(walk->set_relative_progress(1.2f));
    EXPECT_TRUE(m_log.contains("progress >= 0.0 && progress <= 1.0"));
    walk->set_animation_speed(1.0f);
    // From 0.5, 1.25 s at speed 1 reaches 1.75 cycles, which wraps to 0.75.
    step(1.25f);
    EXPECT_NEAR(walk->get_relative_progress(), 0.75f, 1e-4);
    // Not looping: the current cycle plays to its end and holds.
    walk->set_looping(false);
    step(0.5f);
    EXPECT_FLOAT_EQ(walk->get_relative_progress(), 1.0f);
    walk->set_looping(true);
    // The expected 0.5 matches 0.75 + 0.5 + 0.25 = 1.5 cycles wrapped, so the clock kept counting
    // while the pose was held.
    step(0.25f);
    EXPECT_NEAR(walk->get_relative_progress(), 0.5f, 1e-4);
}

TEST_F(Walker_test, root_motion_moves_the_object_along_its_heading_by_its_scale)
{
    auto* walk = m_tree->make_node<Anim_tree_animation>("walk", clip("walk"));
    m_tree->set_root(walk);
    // One cycle of walk moves the root 100 units.
    EXPECT_NEAR(walk->get_animation_move_distance(), 100.0f, 1e-3);
    struct Case
    {
        float direction, scale, seconds, x, y;
    };
    // 100 units a second along the heading, times the scale: 2.5 s along x gives 250, a quarter
    // turn sends 100 along y, and scale 0.01 over 3 s gives 3.
    const Case cases[] = {
        {0.0f, 1.0f, 2.5f, 250.0f, 0.0f},
        {1.5707964f, 1.0f, 1.0f, 0.0f, 100.0f},
        {0.0f, 0.01f, 3.0f, 3.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        // Each case starts again at the origin.
        m_object->set_transform(Matrix());
        m_object->set_scale(c.scale);
        m_object->set_direction(c.direction);
        // Number of 0.02 s steps, rounded: 2.5 s is 125 steps.
        for (int i = 0; i < static_cast<int>(c.seconds / 0.02f + 0.5f); ++i)
            step(0.02f);
        // The tolerance is 1% of the expected value, and never less than 0.01.
        EXPECT_NEAR(m_object->get_x(), c.x, 1e-2 * std::max(1.0f, c.x));
        EXPECT_NEAR(m_object->get_y(), c.y, 1e-2 * std::max(1.0f, c.y));
        // The root stays over the object's place.
        const Vector3 root = bone_position("Bip01");
        EXPECT_NEAR(root.x, m_object->get_x(), 1e-2);
        EXPECT_NEAR(root.y, m_object->get_y(), 1e-2);
    }

    // A crossfade half-way between walk and jog travels half-way between.
    m_object->set_transform(Matrix());
    auto* jog = m_tree->make_node<Anim_tree_animation>("jog", clip("jog"));
    auto* fade = m_tree->make_node<Anim_tree_crossfade>("fade");
    fade->add_node(walk);
    fade->add_node(jog);
    jog->set_weight(0.5f, true);
    m_tree->set_root(fade);
    step(0.25f);
    step(0.25f);
    // In 0.5 s walk alone covers 50 and jog alone 100, so the half-way crossfade covers 75.
    EXPECT_NEAR(m_object->get_x(), 0.5f * (50.0f + 100.0f), 0.1f);
}

TEST_F(Walker_test, the_view_direction_node_steers_its_eight_nodes_towards_the_target)
{
    auto* view = m_tree->make_node<Anim_tree_view_direction>("view");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->get_type(), ANIM_TREE_VIEW_DIRECTION);
    Anim_tree_animation* nodes[8];
    for (int i = 0; i < 8; ++i)
        nodes[i] = m_tree->make_node<Anim_tree_animation>("n" + std::to_string(i), clip("lift"));
    // Four eye nodes and four head nodes, all built on the lift clip.
    view->set_eye_animations(nodes[0], nodes[1], nodes[2], nodes[3]);
    view->set_head_animations(nodes[4], nodes[5], nodes[6], nodes[7]);
    // An unknown bone is refused, and the failed index check is logged.
    EXPECT_FALSE(view->set_eye_bone("Tail"));
    EXPECT_TRUE(m_log.contains("m_bone_index != -1"));
    ASSERT_TRUE(view->set_eye_bone("Eye"));
    ASSERT_TRUE(view->set_direction_bone("Gaze"));
    m_tree->set_root(nodes[0]);

    struct Case
    {
        Targets targets;
        float weights[4];
    };
    // The eye sits at (5, 0, 90) looking along x.
    const Case cases[] = {
        // (0, 0, 800): above and behind; H and V run down to 0.
        {{}, {1, 0, 0, 0}},
        // Ahead, to the left (+y) and below: both run up to 1.
        {{Vector3(105, 50, 60)}, {0, 0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        view->set_targets(c.targets);
        // 60 steps of 0.02 s, 1.2 s, give the controls time to settle.
        for (int i = 0; i < 60; ++i)
            step(0.02f);
        // Eye and head nodes end with the same weights in each case.
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(nodes[i]->get_weight(), c.weights[i], 1e-4) << "eye " << i;
            EXPECT_NEAR(nodes[4 + i]->get_weight(), c.weights[i], 1e-4) << "head " << i;
        }
    }
    // The last case leaves the horizontal control at 1.
    EXPECT_NEAR(view->get_horizontal(), 1.0f, 1e-4);
    // The view node takes no children from outside.
    EXPECT_FALSE(view->add_node(nodes[0]));
    EXPECT_EQ(view->get_child(0), nullptr);
}

TEST_F(Walker_test, structural_mistakes_are_logged_refusals)
{
    auto* leaf = m_tree->make_node<Anim_tree_animation>("leaf", clip("walk"));
    auto* blend = m_tree->make_node<Anim_tree_blend>("blend");
    EXPECT_FALSE(leaf->add_node(blend));
    EXPECT_TRUE(m_log.contains("Anim_tree_animation allows no child nodes"));
    EXPECT_EQ(leaf->get_child_count(), 0);
    EXPECT_EQ(leaf->get_child(0), nullptr);
    // A name is one node's; the empty name is anyone's.
    EXPECT_EQ(m_tree->make_node<Anim_tree_blend>("leaf"), nullptr);
    EXPECT_TRUE(m_log.contains("m_nodes.find( node->get_node_name() ) == m_nodes.end()"));
    // Two nodes named "" are both accepted.
    EXPECT_NE(m_tree->make_node<Anim_tree_blend>(""), nullptr);
    EXPECT_NE(m_tree->make_node<Anim_tree_blend>(""), nullptr);
    // A lookup of an unknown name logs and returns null, while has_node answers false.
    EXPECT_EQ(m_tree->get_node("missing"), nullptr);
    EXPECT_TRUE(m_log.contains("found != m_nodes.end()"));
    EXPECT_FALSE(m_tree->has_node("missing"));
    EXPECT_EQ(m_tree->get_node("leaf"), leaf);
    // No cycles: a node cannot go below itself.
    auto* inner = m_tree->make_node<Anim_tree_blend>("inner");
    blend->add_node(inner);
    // inner is already below blend, so adding blend to inner would make a cycle and is refused.
    EXPECT_FALSE(inner->add_node(blend));
    // leaf is not blend's child yet, so removing it fails.
    EXPECT_FALSE(blend->remove_node(leaf));
    // An index past the children gives null.
    EXPECT_EQ(blend->get_child(5), nullptr);
    // A node without a clip is refused.
    EXPECT_EQ(m_tree->make_node<Anim_tree_animation>("none", nullptr), nullptr);
    // Moving a child takes it from its old parent.
    blend->add_node(leaf);
    inner->add_node(leaf);
    // blend keeps only inner, because leaf moved.
    EXPECT_EQ(blend->get_child_count(), 1);
    EXPECT_EQ(inner->get_child(0), leaf);
}
