/*
 * Implements the leaf node. Its graph node is a leaf wrapped around an animation control, built
 * from the clip and the object's skeleton and clocked from the current game time. The other
 * methods reach that control through get_control and do nothing when it is missing.
 */
#include "animation/anim_tree_animation.h"

#include "animation/anim_tree.h"
#include "core/assertion.h"
#include "models/animation.h"
#include "models/granny_object.h"
#include "time/clocks.h"

#include <cmath>

namespace {

std::unique_ptr<Blend_node> make_leaf(Anim_tree* tree, Animation* animation)
{
    const Granny_object* object = tree ? tree->get_object() : nullptr;
    const Model_skeleton* skeleton = object ? object->get_model_skeleton() : nullptr;
    // Without a clip or a skeleton no leaf is built. The constructor then skips registration, so
    // make_node deletes the node.
    if (!DATA_CHECK(animation) || !DATA_CHECK(skeleton))
        return nullptr;
    return Blend_node::make_leaf(std::make_unique<Animation_control>(animation, *skeleton, g_game_time));
}

} // namespace

Anim_tree_animation::Anim_tree_animation(Anim_tree* tree, const std::string& name, Animation* animation)
    : Anim_tree_node(tree, name, make_leaf(tree, animation)), m_animation(animation)
{
    if (!m_dag_node)
        return;
    register_with_tree();
    // Weight 0, with fades cancelled, is set only after the tree has taken the node.
    if (m_registered)
        set_weight(0.0f, true);
}

bool Anim_tree_animation::add_node(Anim_tree_node*)
{
    REFUSE("assert", "Assertion failed! (false && \"Anim_tree_animation allows no child nodes\").");
    return false;
}

bool Anim_tree_animation::remove_node(Anim_tree_node*)
{
    REFUSE("assert", "Assertion failed! (false && \"Anim_tree_animation allows no child nodes\").");
    return false;
}

void Anim_tree_animation::set_animation_speed(float speed)
{
    if (Animation_control* control = get_control())
        control->set_speed(speed);
}

float Anim_tree_animation::get_animation_move_distance() const
{
    const Animation_control* control = get_control();
    if (!control)
        return 0.0f;
    const Vector3 cycle = control->get_cycle_travel();
    // Only the ground-plane length counts: a cycle travel of (3, 4, 5) gives 5.
    return std::sqrt(cycle.x * cycle.x + cycle.y * cycle.y);
}

bool Anim_tree_animation::set_relative_progress(float progress)
{
    if (!DATA_CHECK(progress >= 0.0 && progress <= 1.0))
        return false;
    if (Animation_control* control = get_control())
        control->set_raw_local_clock(progress * control->get_length());
    if (m_tree)
        m_tree->mark_pose_dirty();
    return true;
}

float Anim_tree_animation::get_relative_progress() const
{
    const Animation_control* control = get_control();
    // Written as !(length > 0), so a negative length also gives 0.
    if (!control || !(control->get_length() > 0.0f))
        return 0.0f;
    return control->get_clamped_local_clock() / control->get_length();
}

void Anim_tree_animation::set_looping(bool looping)
{
    Animation_control* control = get_control();
    if (!control)
        return;
    if (looping)
        control->set_loop_count(0);
    else
    {
        // Index 0 with count 1 makes the cycle in progress the only remaining one.
        control->set_loop_index(0);
        control->set_loop_count(1);
    }
}
