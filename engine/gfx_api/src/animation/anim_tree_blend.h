#pragma once

#include "animation/anim_tree_node.h"

#include <vector>

// Children of one of the two mixing kinds, in insertion order, shared by
// blends and crossfades.
class Anim_tree_mixer : public Anim_tree_node
{
public:
    bool remove_node(Anim_tree_node* child) override;
    int get_child_count() const override { return static_cast<int>(m_children.size()); }
    Anim_tree_node* get_child(int index) const override;

protected:
    using Anim_tree_node::Anim_tree_node;
    // Whether `child` may become a child here: a node of this tree with a
    // graph node, not this node or one above it (logged when not).
    bool accepts_child(Anim_tree_node* child) const;
    void attach(Anim_tree_node* child);

    std::vector<Anim_tree_node*> m_children;
};

// Mixes any number of children by their weights.
class Anim_tree_blend : public Anim_tree_mixer
{
public:
    Anim_tree_blend(Anim_tree* tree, const std::string& name);

    bool add_node(Anim_tree_node* child) override;
    int get_type() const override { return ANIM_TREE_BLEND; }
    // Lowers every child heavier than `weight` to it, cancelling its fades.
    void set_max_weight(float weight);
};
