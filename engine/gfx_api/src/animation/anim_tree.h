#pragma once

#include "animation/blend_graph.h"

#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Anim_tree_node;
class Granny_object;

// The graph of animation nodes that poses one model object. Scripts build it
// from named nodes (leaves, blends, crossfades, view-direction controllers);
// each game step it advances the clips on the game clock, moves the object by
// their root motion, runs timed weight fades and timed turns of the object
// and lets controllers update; on demand it samples the pose into the
// object's world pose. The tree owns every node made for it.
class Anim_tree
{
public:
    explicit Anim_tree(Granny_object* object);
    ~Anim_tree();

    Anim_tree(const Anim_tree&) = delete;
    Anim_tree& operator=(const Anim_tree&) = delete;

    // Refused (logged, false) for a node of another tree.
    bool set_root(Anim_tree_node* node);
    Anim_tree_node* get_root() const { return m_root; }
    // The first node of that name; refused (logged, null) when there is none.
    Anim_tree_node* get_node(const std::string& name) const;
    bool has_node(const std::string& name) const;
    // Turns the object to `direction` (radians) over `duration` seconds,
    // starting `delay` seconds from now, after any earlier turn.
    void rotate(float duration, float direction, float delay = 0.0f);
    bool is_rotating() const { return !m_rotations.empty(); }
    bool is_fading() const { return !m_fades.empty(); }
    void cancel_fades() { m_fades.clear(); }
    Granny_object* get_object() const { return m_object; }

    // One game step: clips, root motion, fades, turns, controllers.
    void update(float elapsed);
    // Builds the object's world pose when something changed since the last.
    void sample();
    void mark_pose_dirty() { m_pose_dirty = true; }
    bool is_pose_dirty() const { return m_pose_dirty; }

    // Used by the nodes.
    // Takes over a new node; refused (logged, false, not taken) for a
    // non-empty name already in use.
    bool register_node(Anim_tree_node* node);

    // Makes a node of this tree from engine code: the tree owns it; null
    // (logged) when it was refused.
    template <typename Node, typename... Arguments>
    Node* make_node(Arguments&&... arguments)
    {
        Node* node = new Node(this, std::forward<Arguments>(arguments)...);
        if (!node->is_registered())
        {
            delete node;
            return nullptr;
        }
        return node;
    }
    void add_fade(Anim_tree_node* node, double start, double end, float target);
    void cancel_fades(const Anim_tree_node* node);
    void add_updated_node(Anim_tree_node* node) { m_updated_nodes.push_back(node); }
    // The node that owns a graph node, or null.
    Anim_tree_node* find_node(const Blend_node* dag_node) const;

private:
    struct Fade
    {
        double start;
        double end;
        float start_weight;
        float target;
        Anim_tree_node* node;
    };
    struct Turn
    {
        double start;
        double end;
        float target;
    };

    void run_fades();
    void run_turn(float elapsed);

    std::multimap<std::string, std::unique_ptr<Anim_tree_node>> m_nodes;
    std::vector<Anim_tree_node*> m_updated_nodes;
    std::list<Fade> m_fades;
    std::list<Turn> m_rotations;
    Granny_object* m_object;
    Anim_tree_node* m_root = nullptr;
    bool m_pose_dirty = true;
    Pose_scratch m_scratch;
};
