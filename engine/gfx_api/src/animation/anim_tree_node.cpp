/*
 * Gives tree nodes their shared behaviour. A node keeps its own weight and passes it to its graph
 * node and, in a crossfade, to the parent's crossfade weights. Fades are queued and cancelled
 * through the node's tree. Each concrete constructor registers the node with its tree as its last
 * step, and the destructor detaches the graph node before it is freed.
 */
#include "animation/anim_tree_node.h"

#include "animation/anim_tree.h"
#include "core/assertion.h"
#include "time/clocks.h"

Anim_tree_node::Anim_tree_node(Anim_tree* tree, const std::string& name, std::unique_ptr<Blend_node> dag_node)
    : m_dag_node(std::move(dag_node)), m_tree(tree), m_name(name)
{
}

Anim_tree_node::~Anim_tree_node()
{
    if (m_dag_node)
        m_dag_node->detach();
}

void Anim_tree_node::register_with_tree()
{
    if (!DATA_CHECK(m_tree))
        return;
    m_registered = m_tree->register_node(this);
}

Granny_object* Anim_tree_node::get_granny_object() const
{
    return m_tree ? m_tree->get_object() : nullptr;
}

void Anim_tree_node::set_weight(float weight, bool cancel)
{
    if (cancel)
        cancel_fades();
    m_weight = weight;
    if (!m_dag_node)
        return;
    m_dag_node->set_result_weight(weight);
    Blend_node* parent = m_dag_node->get_parent();
    if (!parent)
        return;
    switch (parent->get_type())
    {
    case Blend_node::CROSSFADE:
        // The crossfade weight follows whichever child changed. For example, child 0 at 0.75 sets
        // 0.25, and child 1 at 0.75 sets 0.75.
        if (parent->get_child(0) == m_dag_node.get())
            parent->set_crossfade_weights(0.0f, 1.0f - weight);
        else
            parent->set_crossfade_weights(0.0f, weight);
        break;
    case Blend_node::WEIGHTED_BLEND:
        m_dag_node->set_result_weight(weight);
        break;
    case Blend_node::LEAF:
        ENGINE_ASSERT(false);
        break;
    }
}

void Anim_tree_node::fade_in(float duration, float target, float delay)
{
    if (!m_tree)
        return;
    const double start = g_game_time + delay;
    m_tree->add_fade(this, start, start + duration, target);
}

void Anim_tree_node::fade_out(float duration, float target, float delay)
{
    // Same as fade_in; only the default target differs.
    fade_in(duration, target, delay);
}

void Anim_tree_node::cancel_fades()
{
    if (m_tree)
        m_tree->cancel_fades(this);
}
