/*
 * Builds and evaluates a graph of blend nodes. Factories make leaves owning an Animation_control,
 * weighted blends and crossfades, and the child calls keep parent links consistent without taking
 * ownership. Each frame, set_clock pushes the global clock to every control; then sample recurses
 * depth first, with one scratch pose and sum buffer per depth so that nested nodes never overwrite
 * a level still in use. get_motion mixes root-motion travel the same way.
 */
#include "animation/blend_graph.h"

#include "animation/track_mask.h"

#include <algorithm>

std::unique_ptr<Blend_node> Blend_node::make_leaf(std::unique_ptr<Animation_control> control)
{
    std::unique_ptr<Blend_node> node(new Blend_node(LEAF));
    node->m_control = std::move(control);
    return node;
}

std::unique_ptr<Blend_node> Blend_node::make_weighted_blend()
{
    return std::unique_ptr<Blend_node>(new Blend_node(WEIGHTED_BLEND));
}

std::unique_ptr<Blend_node> Blend_node::make_crossfade(const Track_mask* mask)
{
    std::unique_ptr<Blend_node> node(new Blend_node(CROSSFADE));
    node->m_mask = mask;
    return node;
}

Blend_node* Blend_node::get_child(int index) const
{
    // Out-of-range indices give null.
    return index >= 0 && index < get_child_count() ? m_children[index] : nullptr;
}

void Blend_node::add_child(Blend_node* child)
{
    // A node has at most one parent, so it leaves the old one's list first.
    if (child->m_parent)
        child->m_parent->remove_child(child);
    child->m_parent = this;
    m_children.push_back(child);
}

bool Blend_node::remove_child(Blend_node* child)
{
    const auto found = std::find(m_children.begin(), m_children.end(), child);
    if (found == m_children.end())
        return false;
    // add_child keeps each child listed once, so the first match is the only one.
    m_children.erase(found);
    child->m_parent = nullptr;
    return true;
}

void Blend_node::detach()
{
    if (m_parent)
        m_parent->remove_child(this);
    // Children become parentless, and nothing is freed here.
    for (Blend_node* child : m_children)
        child->m_parent = nullptr;
    m_children.clear();
}

void Blend_node::set_crossfade_weights(float a, float b)
{
    m_crossfade_a = a;
    m_crossfade_b = b;
}

void Blend_node::set_clock(double global_clock)
{
    // A leaf advances its control, and every node passes the clock down to its children.
    if (m_control)
        m_control->set_clock(global_clock);
    for (Blend_node* child : m_children)
        child->set_clock(global_clock);
}

float Blend_node::crossfade_factor(int bone) const
{
    const float mask = m_mask ? m_mask->get_weight(bone) : 1.0f;
    // The factor runs linearly from a to b by the mask weight: a = 0.2, b = 1 and mask 0.5 give
    // 0.6, and a bone outside the mask gets a.
    return m_crossfade_a + mask * (m_crossfade_b - m_crossfade_a);
}

void Blend_node::sample(const Model_skeleton& skeleton, Local_pose& pose, Pose_scratch& scratch, size_t depth) const
{
    const size_t bones = skeleton.bones.size();
    // Resizing to the skeleton lets callers pass an empty pose.
    pose.resize(bones);
    switch (m_type)
    {
    case LEAF:
        for (size_t i = 0; i < bones; ++i)
            pose[i] = skeleton.bones[i].rest;
        if (m_control)
            m_control->sample(pose);
        return;

    case CROSSFADE:
    {
        if (m_children.empty())
        {
            for (size_t i = 0; i < bones; ++i)
                pose[i] = skeleton.bones[i].rest;
            return;
        }
        // Factors lie between a and b (just a without a mask); 0 (or 1) for
        // every bone needs only one child sampled.
        const float low = m_mask ? std::min(m_crossfade_a, m_crossfade_b) : m_crossfade_a;
        const float high = m_mask ? std::max(m_crossfade_a, m_crossfade_b) : m_crossfade_a;
        // With a single child, or every factor at or below 0, child 0 alone is shown.
        if (m_children.size() < 2 || high <= 0.0f)
        {
            m_children[0]->sample(skeleton, pose, scratch, depth + 1);
            return;
        }
        // With every factor at or above 1, child 1 alone is shown.
        if (low >= 1.0f)
        {
            m_children[1]->sample(skeleton, pose, scratch, depth + 1);
            return;
        }
        m_children[0]->sample(skeleton, pose, scratch, depth + 1);
        // Child 0 already filled the output, so child 1 goes into this depth's scratch; deeper
        // levels use depth + 1.
        Local_pose& other = scratch.at(depth);
        m_children[1]->sample(skeleton, other, scratch, depth + 1);
        for (size_t i = 0; i < bones; ++i)
            pose[i] = blend_transforms(pose[i], other[i], crossfade_factor(static_cast<int>(i)));
        return;
    }

    case WEIGHTED_BLEND:
    {
        float total = 0.0f;
        // Only positive weights count, both in the total and in the sum.
        for (const Blend_node* child : m_children)
            if (child->m_result_weight > 0.0f)
                total += child->m_result_weight;
        // The rest pose tops the total up to 0.2: children summing to 0.05 get a rest weight of
        // 0.15, and at 0.2 or more nothing is added.
        const float fill = std::max(0.0f, k_fill_threshold - total);
        std::vector<Transform_sum>& sums = scratch.sums_at(depth);
        sums.assign(bones, Transform_sum());
        // All children can share this depth's scratch pose, because each one is added into the
        // sums before the next is sampled.
        Local_pose& child_pose = scratch.at(depth);
        for (const Blend_node* child : m_children)
        {
            const float weight = child->m_result_weight;
            if (!(weight > 0.0f))
                continue;
            child->sample(skeleton, child_pose, scratch, depth + 1);
            for (size_t i = 0; i < bones; ++i)
                sums[i].add(child_pose[i], weight);
        }
        for (size_t i = 0; i < bones; ++i)
        {
            if (fill > 0.0f)
                sums[i].add(skeleton.bones[i].rest, fill);
            pose[i] = sums[i].result();
        }
        return;
    }
    }
}

Vector3 Blend_node::get_motion(const Model_skeleton& skeleton) const
{
    switch (m_type)
    {
    case LEAF:
        return m_control ? m_control->get_motion() : Vector3();
    case CROSSFADE:
    {
        if (m_children.empty())
            return Vector3();
        const Vector3 a = m_children[0]->get_motion(skeleton);
        if (m_children.size() < 2)
            return a;
        // Motion uses the root-motion bone's crossfade factor, clamped to [0, 1].
        const float t = std::min(std::max(crossfade_factor(skeleton.root_motion_bone), 0.0f), 1.0f);
        return a + (m_children[1]->get_motion(skeleton) - a) * t;
    }
    case WEIGHTED_BLEND:
    {
        Vector3 sum;
        float total = 0.0f;
        for (const Blend_node* child : m_children)
            if (child->m_result_weight > 0.0f)
            {
                sum = sum + child->get_motion(skeleton) * child->m_result_weight;
                total += child->m_result_weight;
            }
        // The divisor matches the rest fill, which adds no travel: a single child of weight 0.1
        // gives half its motion.
        const float divisor = std::max(total, k_fill_threshold);
        return sum * (1.0f / divisor);
    }
    }
    return Vector3();
}
