#pragma once

#include "animation/animation_control.h"
#include "models/model_skeleton.h"

#include <deque>
#include <memory>
#include <vector>

struct Track_mask;

// Temporary poses for sampling a blend graph, one per level of nesting,
// kept between samples so that sampling allocates nothing once warm. Deques,
// so that growing deeper keeps the shallower levels where they are.
class Pose_scratch
{
public:
    Local_pose& at(size_t depth)
    {
        if (depth >= m_poses.size())
            m_poses.resize(depth + 1);
        return m_poses[depth];
    }
    std::vector<Transform_sum>& sums_at(size_t depth)
    {
        if (depth >= m_sums.size())
            m_sums.resize(depth + 1);
        return m_sums[depth];
    }

private:
    std::deque<Local_pose> m_poses;
    std::deque<std::vector<Transform_sum>> m_sums;
};

// A node of the graph that mixes clips into one pose:
// - a leaf plays one clip through its control;
// - a weighted blend sums its children by their result weights (the rest
//   pose fills up a total below 0.2; children of weight 0 are not sampled);
// - a crossfade mixes its two children per bone by a + mask (b - a) (mask 1
//   without a track mask): 0 shows child 0, 1 child 1.
// Root motion mixes like the pose. Children are not owned.
class Blend_node
{
public:
    enum Type
    {
        LEAF,
        WEIGHTED_BLEND,
        CROSSFADE
    };

    static constexpr float k_fill_threshold = 0.2f;

    static std::unique_ptr<Blend_node> make_leaf(std::unique_ptr<Animation_control> control);
    static std::unique_ptr<Blend_node> make_weighted_blend();
    static std::unique_ptr<Blend_node> make_crossfade(const Track_mask* mask);

    Type get_type() const { return m_type; }
    Blend_node* get_parent() const { return m_parent; }
    int get_child_count() const { return static_cast<int>(m_children.size()); }
    Blend_node* get_child(int index) const;
    // Detaches the child from any previous parent first.
    void add_child(Blend_node* child);
    // False when it is not a child.
    bool remove_child(Blend_node* child);
    // Detaches from the parent, and the children from this node.
    void detach();

    void set_result_weight(float weight) { m_result_weight = weight; }
    float get_result_weight() const { return m_result_weight; }
    void set_crossfade_weights(float a, float b);
    float get_crossfade_weight_a() const { return m_crossfade_a; }
    float get_crossfade_weight_b() const { return m_crossfade_b; }
    Animation_control* get_control() const { return m_control.get(); }

    // Sets the clock of every control below.
    void set_clock(double global_clock);
    // The graph's pose into `pose`.
    void sample(const Model_skeleton& skeleton, Local_pose& pose, Pose_scratch& scratch, size_t depth = 0) const;
    // The graph's root motion since the clocks were last set.
    Vector3 get_motion(const Model_skeleton& skeleton) const;

private:
    explicit Blend_node(Type type) : m_type(type) {}
    // The crossfade's factor for a bone.
    float crossfade_factor(int bone) const;

    Type m_type;
    Blend_node* m_parent = nullptr;
    std::vector<Blend_node*> m_children;
    float m_result_weight = 1.0f;
    float m_crossfade_a = 0.0f;
    float m_crossfade_b = 0.0f;
    const Track_mask* m_mask = nullptr;
    std::unique_ptr<Animation_control> m_control;
};
