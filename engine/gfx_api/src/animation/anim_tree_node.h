#pragma once

#include "animation/blend_graph.h"

#include <memory>
#include <string>

class Anim_tree;
class Granny_object;

// Type values of the node kinds, as scripts see them.
enum Anim_tree_node_type
{
    ANIM_TREE_ANIMATION = 0,
    ANIM_TREE_CROSSFADE = 1,
    ANIM_TREE_BLEND = 2,
    ANIM_TREE_CROSSFADE_SUBTREE = 3,
    ANIM_TREE_VIEW_DIRECTION = 4
};

// A node of an animation tree: a weight, a name and (except controllers) a
// node of the tree's blend graph. Nodes are made with their tree, which owns
// them from then on; a node whose name is taken is refused and deleted
// again. Structural mistakes (children on leaves, a third crossfade child)
// are logged refusals.
class Anim_tree_node
{
public:
    virtual ~Anim_tree_node();

    Anim_tree_node(const Anim_tree_node&) = delete;
    Anim_tree_node& operator=(const Anim_tree_node&) = delete;

    // Stores the weight and hands it to the graph: the result weight in a
    // blend, the crossfade weights in a crossfade.
    virtual void set_weight(float weight, bool cancel_fades);
    virtual float get_weight() const { return m_weight; }
    virtual bool add_node(Anim_tree_node* child) = 0;
    virtual bool remove_node(Anim_tree_node* child) = 0;
    virtual int get_type() const = 0;
    virtual int get_child_count() const = 0;
    // Refused (logged, null) for an index outside the children.
    virtual Anim_tree_node* get_child(int index) const = 0;
    // Once per game step, for nodes that asked for it.
    virtual void update(float elapsed) {}

    // Fades to `target` over `duration` seconds, starting `delay` seconds
    // from now (game time); several fades of one node average.
    void fade_in(float duration, float target = 1.0f, float delay = 0.0f);
    void fade_out(float duration, float target = 0.0f, float delay = 0.0f);
    void cancel_fades();

    Anim_tree* get_animation_tree() const { return m_tree; }
    Granny_object* get_granny_object() const;
    const std::string& get_node_name() const { return m_name; }
    Blend_node* get_dag_node() const { return m_dag_node.get(); }
    bool is_registered() const { return m_registered; }

    // Used while the tree runs its fades.
    float m_fade_sum = 0.0f;
    int m_fade_count = 0;

protected:
    Anim_tree_node(Anim_tree* tree, const std::string& name, std::unique_ptr<Blend_node> dag_node);
    // The last step of every constructor: the tree takes the node over
    // unless it refuses it (logged; the node is then not registered).
    void register_with_tree();

    std::unique_ptr<Blend_node> m_dag_node;
    Anim_tree* m_tree;
    float m_weight = 1.0f;
    std::string m_name;
    bool m_registered = false;
};
