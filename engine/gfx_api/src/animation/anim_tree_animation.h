#pragma once

#include "animation/anim_tree_node.h"

class Animation;

// A leaf: one clip of an `Animation` playing on a control of its own, from
// clip time 0 when the node is made, looping, at speed 1. New leaves have
// weight 0.
class Anim_tree_animation : public Anim_tree_node
{
public:
    Anim_tree_animation(Anim_tree* tree, const std::string& name, Animation* animation);

    bool add_node(Anim_tree_node* child) override;
    bool remove_node(Anim_tree_node* child) override;
    int get_type() const override { return ANIM_TREE_ANIMATION; }
    int get_child_count() const override { return 0; }
    Anim_tree_node* get_child(int index) const override { return nullptr; }

    void set_animation_speed(float speed);
    Animation* get_animation() const { return m_animation; }
    // Ground distance one cycle of the clip's root motion covers, in model
    // units (before the object's scale).
    float get_animation_move_distance() const;
    // Refused (logged) outside [0, 1].
    bool set_relative_progress(float progress);
    // Clip time over clip length; 0 for a clip of length 0.
    float get_relative_progress() const;
    // Looping plays on endlessly; not looping plays the current cycle to its
    // end and holds there.
    void set_looping(bool looping);

    Animation_control* get_control() const { return m_dag_node ? m_dag_node->get_control() : nullptr; }

private:
    Animation* m_animation;
};
