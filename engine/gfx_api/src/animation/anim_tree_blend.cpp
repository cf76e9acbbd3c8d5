/*
 * Shares child bookkeeping between blends and crossfades. Each mixer keeps a vector of child nodes
 * next to its graph node's children, and every change marks the tree's pose dirty. The blend
 * accepts any valid child, and set_max_weight walks the graph's children, mapping each back to its
 * node through the tree.
 */
#include "animation/anim_tree_blend.h"

#include "animation/anim_tree.h"
#include "core/assertion.h"

#include <algorithm>

Anim_tree_node* Anim_tree_mixer::get_child(int index) const
{
    if (!DATA_CHECK(index >= 0 && index < get_child_count()))
        return nullptr;
    return m_children[index];
}

bool Anim_tree_mixer::accepts_child(Anim_tree_node* child) const
{
    if (!DATA_CHECK(child) || !DATA_CHECK(child->get_animation_tree() == m_tree) || !DATA_CHECK(child->get_dag_node()))
        return false;
    // Walks up from this graph node, so a child can never be this node or one of its ancestors,
    // which would close a cycle.
    for (const Blend_node* above = m_dag_node.get(); above; above = above->get_parent())
        if (!DATA_CHECK(above != child->get_dag_node()))
            return false;
    return true;
}

void Anim_tree_mixer::attach(Anim_tree_node* child)
{
    // A node has one parent: it leaves the one it had.
    if (Blend_node* parent = child->get_dag_node()->get_parent())
        if (Anim_tree_node* owner = m_tree->find_node(parent))
            owner->remove_node(child);
    // The graph child and the vector entry are added together, and remove_node drops both
    // together.
    m_dag_node->add_child(child->get_dag_node());
    m_children.push_back(child);
    m_tree->mark_pose_dirty();
}

bool Anim_tree_mixer::remove_node(Anim_tree_node* child)
{
    const auto found = std::find(m_children.begin(), m_children.end(), child);
    // A node that is not a child here is refused, and nothing changes.
    if (!DATA_CHECK(found != m_children.end()))
        return false;
    m_children.erase(found);
    m_dag_node->remove_child(child->get_dag_node());
    m_tree->mark_pose_dirty();
    return true;
}

Anim_tree_blend::Anim_tree_blend(Anim_tree* tree, const std::string& name)
    : Anim_tree_mixer(tree, name, Blend_node::make_weighted_blend())
{
    register_with_tree();
}

bool Anim_tree_blend::add_node(Anim_tree_node* child)
{
    if (!accepts_child(child))
        return false;
    attach(child);
    return true;
}

void Anim_tree_blend::set_max_weight(float weight)
{
    for (int i = 0; i < m_dag_node->get_child_count(); ++i)
    {
        Blend_node* child = m_dag_node->get_child(i);
        Anim_tree_node* node = m_tree->find_node(child);
        // A graph child with no owning node is logged and skipped.
        if (!DATA_CHECK(node))
            continue;
        // Only heavier children change. Lighter ones keep their weight and their fades.
        if (weight < node->get_weight())
            node->set_weight(weight, true);
    }
}
