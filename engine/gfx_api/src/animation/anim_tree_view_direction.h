#pragma once

#include "animation/anim_tree_node.h"
#include "math/math_types.h"

#include <vector>

using Targets = std::vector<Vector3>;

// Steers eye and head clips towards a target point: two states, horizontal
// H and vertical V in [0, 1] (0.5 looks ahead), follow the angle between the
// eye bone's forward axis and the target, and become the weights of four
// eye and four head nodes (left-down, right-down, left-up, right-up). It
// has no blend-graph node of its own and no children; it updates every game
// step.
class Anim_tree_view_direction : public Anim_tree_node
{
public:
    Anim_tree_view_direction(Anim_tree* tree, const std::string& name);

    bool add_node(Anim_tree_node* child) override;
    bool remove_node(Anim_tree_node* child) override;
    int get_type() const override { return ANIM_TREE_VIEW_DIRECTION; }
    int get_child_count() const override { return 0; }
    Anim_tree_node* get_child(int index) const override;
    void update(float elapsed) override;

    void set_eye_animations(Anim_tree_node* node0, Anim_tree_node* node1, Anim_tree_node* node2,
                            Anim_tree_node* node3);
    void set_head_animations(Anim_tree_node* node0, Anim_tree_node* node1, Anim_tree_node* node2,
                             Anim_tree_node* node3);
    // Refused (logged) for a bone the model lacks.
    bool set_eye_bone(const std::string& name);
    bool set_direction_bone(const std::string& name);
    // The first target is looked at; (0, 0, 800) without one.
    void set_targets(const Targets& targets) { m_targets = targets; }

    float get_horizontal() const { return m_horizontal; }
    float get_vertical() const { return m_vertical; }

private:
    int find_bone(const std::string& name) const;

    Anim_tree_node* m_eye_nodes[4] = {};
    Anim_tree_node* m_head_nodes[4] = {};
    int m_eye_bone = -1;
    int m_direction_bone = -1;
    float m_horizontal = 0.5f;
    float m_vertical = 0.5f;
    Targets m_targets;
};
