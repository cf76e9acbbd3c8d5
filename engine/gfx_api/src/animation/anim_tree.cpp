/*
 * Runs the animation graph of one model object. Registered nodes are owned here in a multimap
 * keyed by name, and one of them is the root whose blend graph is clocked and sampled. Each update
 * sets the graph clock to game time and moves the object by the graph's ground-plane root motion.
 * It then runs weight fades, then the front queued turn, then each node that asked for updates.
 * Fades and turns hold absolute game-time windows and are dropped once game time passes their end.
 * Sampling is lazy: it rebuilds the poses only while the dirty flag is set.
 */
#include "animation/anim_tree.h"

#include "animation/anim_tree_node.h"
#include "core/assertion.h"
#include "math/math_types.h"
#include "models/granny_object.h"
#include "time/clocks.h"

#include <cmath>

namespace {

constexpr float k_two_pi = 6.2831855f;
constexpr float k_pi = 3.14159265f;
// Ten turns: keeps both headings well above 2 pi while a turn is worked out.
constexpr float k_heading_lift = 31.415928f;

} // namespace

Anim_tree::Anim_tree(Granny_object* object) : m_object(object)
{
}

Anim_tree::~Anim_tree()
{
    // The root and the raw-pointer lists are cleared before the owning multimap, so no pointer
    // outlives its node while the nodes are destroyed.
    m_root = nullptr;
    m_updated_nodes.clear();
    m_fades.clear();
    m_nodes.clear();
}

bool Anim_tree::register_node(Anim_tree_node* node)
{
    const std::string& name = node->get_node_name();
    // Empty names are never checked, so any number of unnamed nodes (such as chain crossfades) can
    // be registered. A taken non-empty name is refused, and ownership stays with the caller.
    if (!name.empty() && !DATA_CHECK(m_nodes.find( node->get_node_name() ) == m_nodes.end()))
        return false;
    m_nodes.emplace(name, std::unique_ptr<Anim_tree_node>(node));
    return true;
}

bool Anim_tree::set_root(Anim_tree_node* node)
{
    // A null root is accepted. Update then does nothing, and sample falls back to the rest pose.
    if (node && !DATA_CHECK(node->get_animation_tree() == this))
        return false;
    m_root = node;
    m_pose_dirty = true;
    return true;
}

Anim_tree_node* Anim_tree::get_node(const std::string& name) const
{
    const auto found = m_nodes.find(name);
    if (!DATA_CHECK(found != m_nodes.end()))
        return nullptr;
    return found->second.get();
}

bool Anim_tree::has_node(const std::string& name) const
{
    return m_nodes.find(name) != m_nodes.end();
}

Anim_tree_node* Anim_tree::find_node(const Blend_node* dag_node) const
{
    // Linear search over all nodes, mapping a graph node back to the node that owns it.
    for (const auto& entry : m_nodes)
        if (entry.second->get_dag_node() == dag_node)
            return entry.second.get();
    return nullptr;
}

void Anim_tree::rotate(float duration, float direction, float delay)
{
    // A floored remainder: adding or taking 2 pi once leaves far-off
    // headings outside [0, 2 pi).
    direction -= k_two_pi * std::floor(direction / k_two_pi);
    // Rounding can put the remainder exactly on 2 pi for a tiny negative heading (-1e-8 gives 2 pi
    // - 1e-8, which rounds to 2 pi), so that case is folded to 0.
    if (direction >= k_two_pi)
        direction = 0.0f;
    // The window is absolute game time. Only the front turn runs, so a later turn whose window has
    // already opened still waits for the earlier one to end.
    const double start = g_game_time + delay;
    m_rotations.push_back({start, start + duration, direction});
}

void Anim_tree::add_fade(Anim_tree_node* node, double start, double end, float target)
{
    // A start weight of -1 marks it unset. run_fades reads the node's weight when the fade first
    // becomes active, not now.
    m_fades.push_back({start, end, -1.0f, target, node});
}

void Anim_tree::cancel_fades(const Anim_tree_node* node)
{
    m_fades.remove_if([node](const Fade& fade) { return fade.node == node; });
}

void Anim_tree::update(float elapsed)
{
    // Without a root nothing advances, not even fades or turns.
    if (!m_root)
        return;
    m_pose_dirty = true;
    if (Blend_node* graph = m_root->get_dag_node())
    {
        graph->set_clock(g_game_time);
        const Vector3 motion = graph->get_motion(*m_object->get_model_skeleton());
        if (motion.x != 0.0f || motion.y != 0.0f)
        {
            Matrix transform = m_object->get_transform();
            // With w = 0 the motion is transformed as a direction: the object's rotation and scale
            // apply, its translation does not. The result is then added to the translation row.
            const Vector4 step = vector_transform(Vector4(motion.x, motion.y, 0.0f, 0.0f), transform);
            transform._41 += step.x;
            transform._42 += step.y;
            transform._43 += step.z;
            m_object->move_by_animation(transform);
        }
    }
    // Fades run before controllers, so controllers see this step's faded weights.
    run_fades();
    run_turn(elapsed);
    for (Anim_tree_node* node : m_updated_nodes)
        node->update(elapsed);
}

void Anim_tree::run_fades()
{
    // Sums are reset for every faded node so that several fades on one node can be averaged below.
    for (Fade& fade : m_fades)
    {
        fade.node->m_fade_sum = 0.0f;
        fade.node->m_fade_count = 0;
    }
    const double now = g_game_time;
    for (auto fade = m_fades.begin(); fade != m_fades.end();)
    {
        // A finished fade sets its exact target and still counts in the average. With start ==
        // end, this branch is reached before any division.
        if (now >= fade->end)
        {
            fade->node->set_weight(fade->target, false);
            fade->node->m_fade_sum += fade->target;
            ++fade->node->m_fade_count;
            fade = m_fades.erase(fade);
            continue;
        }
        if (now > fade->start)
        {
            if (fade->start_weight == -1.0f)
                fade->start_weight = fade->node->get_weight();
            // Start 10, end 12, now 11 gives progress 0.5. From weight 0 towards 1, that fade
            // contributes 0.5.
            const float progress = static_cast<float>((now - fade->start) / (fade->end - fade->start));
            fade->node->m_fade_sum += fade->start_weight + progress * (fade->target - fade->start_weight);
            ++fade->node->m_fade_count;
        }
        ++fade;
    }
    // Only nodes with a fade still running are set here. A node whose fades all ended this step
    // keeps the last target set above.
    for (Fade& fade : m_fades)
        if (fade.node->m_fade_count > 0)
            fade.node->set_weight(fade.node->m_fade_sum / fade.node->m_fade_count, false);
}

void Anim_tree::run_turn(float elapsed)
{
    if (m_rotations.empty())
        return;
    const Turn& turn = m_rotations.front();
    const double now = g_game_time;
    // A turn that this step would reach the end of snaps to its exact target and leaves the queue.
    if (elapsed + now >= turn.end)
    {
        m_object->set_direction(turn.target);
        m_rotations.pop_front();
        return;
    }
    if (!(now > turn.start))
        return;
    // f is the share of the remaining angle closed this step. For example, 0.1 s elapsed with 0.4
    // s left closes a quarter of the gap. It is capped at 1.
    const float f = std::min(1.0f, static_cast<float>(elapsed / (turn.end - now)));
    const float act = m_object->get_direction() + k_heading_lift;
    float turn_to = turn.target + k_heading_lift;
    // When the heading is more than a full turn above the target, the target is raised by 2 pi.
    if (act > turn_to + k_two_pi)
        turn_to += k_two_pi;
    ENGINE_ASSERT(act>2*k_pi && turn_to>2*k_pi);
    float sign;
    if (act > turn_to)
    {
        sign = -1.0f;
        if (act - turn_to > k_pi)
        {
            turn_to += k_two_pi;
            sign = 1.0f;
        }
    }
    else
    {
        sign = 1.0f;
        // This picks the shorter way round. Act 0.2 and target 6.0 differ by 5.8, which is more
        // than pi, so the target drops to about -0.28 and the heading turns down by about 0.48.
        if (turn_to - act > k_pi)
        {
            turn_to -= k_two_pi;
            sign = -1.0f;
        }
    }
    // The lift is taken off again. The result can fall below 0, for example when turning down past
    // 0.
    m_object->set_direction(act + std::fabs(act - turn_to) * sign * f - k_heading_lift);
}

void Anim_tree::sample()
{
    if (!m_pose_dirty)
        return;
    // The flag is cleared even when there is no skeleton, so nothing is sampled again until
    // something marks the pose dirty.
    m_pose_dirty = false;
    const Model_skeleton* skeleton = m_object->get_model_skeleton();
    if (!skeleton)
        return;
    Local_pose& pose = m_object->local_pose();
    if (m_root && m_root->get_dag_node())
        m_root->get_dag_node()->sample(*skeleton, pose, m_scratch);
    else
        pose = skeleton->rest_pose();
    skeleton->build_world_pose(pose, m_object->get_transform(), m_object->world_pose());
}
