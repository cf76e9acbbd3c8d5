/*
 * Builds crossfades and chains of crossfades. A crossfade takes at most two children and sets
 * their starting weights as they arrive. The subtree kind collects clips in a pending list.
 * build_sub_tree turns that list into animation nodes hung along a chain of unnamed crossfades,
 * each link holding the next link first and a clip second. m_chain and m_current_end track the
 * deepest link, so a later build continues from it.
 */
#include "animation/anim_tree_crossfade.h"

#include "animation/anim_tree.h"
#include "animation/anim_tree_animation.h"
#include "core/assertion.h"

// Delegates to the unregistered form, then registers as its last step.
Anim_tree_crossfade::Anim_tree_crossfade(Anim_tree* tree, const std::string& name, Track_mask* mask)
    : Anim_tree_crossfade(tree, name, mask, Unregistered())
{
    register_with_tree();
}

Anim_tree_crossfade::Anim_tree_crossfade(Anim_tree* tree, const std::string& name, Track_mask* mask, Unregistered)
    : Anim_tree_mixer(tree, name, Blend_node::make_crossfade(mask)), m_mask(mask)
{
}

bool Anim_tree_crossfade::add_node(Anim_tree_node* child)
{
    if (m_dag_node->get_child_count() >= 2)
    {
        REFUSE("assert", "Assertion failed! (GrannyGetBlendDagNodeChildrenCount( get_dag_node() ) < 2).");
        return false;
    }
    if (!accepts_child(child))
        return false;
    child->set_weight(m_dag_node->get_child_count() == 0 ? 1.0f : 0.0f, true);
    attach(child);
    return true;
}

Anim_tree_crossfade_subtree::Anim_tree_crossfade_subtree(Anim_tree* tree, const std::string& name, Track_mask* mask)
    : Anim_tree_crossfade(tree, name, mask, Unregistered())
{
    // The subtree itself is the first link, so a current end of 0 points at it.
    m_chain.push_back(this);
    register_with_tree();
}

void Anim_tree_crossfade_subtree::add_animation_to_list(Animation* animation, const std::string& name)
{
    m_pending.emplace_back(animation, name);
}

bool Anim_tree_crossfade_subtree::build_sub_tree(bool open_end)
{
    if (!DATA_CHECK(!m_pending.empty()))
        return false;
    Anim_tree_crossfade* end = m_chain[m_current_end];
    auto make_animation = [&](size_t entry) {
        Anim_tree_animation* node =
            m_tree->make_node<Anim_tree_animation>(m_pending[entry].second, m_pending[entry].first);
        if (node)
            m_animation_nodes.push_back(node);
        return node;
    };

    // A single clip goes straight into the current end, with no new link.
    if (m_pending.size() == 1)
    {
        if (Anim_tree_animation* node = make_animation(0))
            end->add_node(node);
        m_pending.clear();
        return true;
    }
    // At least two entries are pending here. For example, 4 clips with a closed end make two links
    // holding clips 0 and 1, and the last crossfade holds clips 3 and 2. With an open end every
    // clip gets a link, leaving the final crossfade empty.
    const size_t chained = open_end ? m_pending.size() : m_pending.size() - 2;
    for (size_t entry = 0; entry < chained; ++entry)
    {
        Anim_tree_crossfade* next = m_tree->make_node<Anim_tree_crossfade>("", m_mask);
        Anim_tree_animation* animation = make_animation(entry);
        // The link is added before the clip, so it is child 0. At weight 1 it shows the deeper
        // chain fully, while the clip at 0 stays hidden.
        end->add_node(next);
        if (animation)
            end->add_node(animation);
        next->set_weight(1.0f, true);
        if (animation)
            animation->set_weight(0.0f, true);
        m_chain.push_back(next);
        ++m_current_end;
        end = next;
    }
    if (!open_end)
    {
        Anim_tree_animation* last = make_animation(m_pending.size() - 1);
        Anim_tree_animation* before = make_animation(m_pending.size() - 2);
        // The last clip is attached first, so it is child 0 and shows at weight 1. The clip before
        // it is revealed as that weight falls.
        if (last)
            end->add_node(last);
        if (before)
            end->add_node(before);
        if (last)
            last->set_weight(1.0f, true);
    }
    // The pending list is emptied so the next build starts fresh.
    m_pending.clear();
    return true;
}

Anim_tree_animation* Anim_tree_crossfade_subtree::get_animation_node(int index) const
{
    if (!DATA_CHECK(index >= 0 && index < get_count_animation_nodes()))
        return nullptr;
    return m_animation_nodes[index];
}

bool Anim_tree_crossfade_subtree::remove_animation(const std::string&)
{
    REFUSE("assert", "Assertion failed! (false).");
    return false;
}
