#pragma once

#include "animation/anim_tree_blend.h"

#include <string>
#include <utility>
#include <vector>

class Animation;
class Anim_tree_animation;
struct Track_mask;

// Mixes two children: the first shows fully at weight 1 of the first child,
// the second takes over as its weight rises, on the bones of the track mask
// only (all bones without one).
class Anim_tree_crossfade : public Anim_tree_mixer
{
public:
    Anim_tree_crossfade(Anim_tree* tree, const std::string& name, Track_mask* mask = nullptr);

    // Refused (logged) for a third child. The first child gets weight 1, the
    // second 0.
    bool add_node(Anim_tree_node* child) override;
    int get_type() const override { return ANIM_TREE_CROSSFADE; }

protected:
    // For kinds built on a crossfade: registration is left to them.
    struct Unregistered
    {
    };
    Anim_tree_crossfade(Anim_tree* tree, const std::string& name, Track_mask* mask, Unregistered);

    Track_mask* m_mask;
};

// A crossfade that builds a chain of crossfades from a list of clips, so
// that one of many can be faded in by weights along the chain.
class Anim_tree_crossfade_subtree : public Anim_tree_crossfade
{
public:
    Anim_tree_crossfade_subtree(Anim_tree* tree, const std::string& name, Track_mask* mask = nullptr);

    int get_type() const override { return ANIM_TREE_CROSSFADE_SUBTREE; }
    void add_animation_to_list(Animation* animation, const std::string& name);
    // Turns the pending list into animation nodes along the chain. With an
    // open end the chain ends in an empty crossfade that a later build can
    // extend. Refused (logged) with nothing pending.
    bool build_sub_tree(bool open_end = false);
    int get_count_animation_nodes() const { return static_cast<int>(m_animation_nodes.size()); }
    // Refused (logged, null) outside the list.
    Anim_tree_animation* get_animation_node(int index) const;
    Anim_tree_crossfade* get_deepest_crossfade() const { return m_chain[m_current_end]; }
    // Not supported: always refused (logged).
    bool remove_animation(const std::string& name);

private:
    std::vector<std::pair<Animation*, std::string>> m_pending;
    std::vector<Anim_tree_crossfade*> m_chain;
    size_t m_current_end = 0;
    std::vector<Anim_tree_animation*> m_animation_nodes;
};
