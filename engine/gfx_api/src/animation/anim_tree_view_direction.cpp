/*
 * Each update turns the gap between the eye bone's up axis and the first target into changes of
 * two states, horizontal and vertical, each in [0, 1]. It then maps them onto four corner weights,
 * which go alike to the eye and head nodes. Bones are found by name on the tree's model. The eye
 * and head nodes are plain pointers set by the caller. Child operations are refused, and the node
 * asks the tree to update it when registration succeeds.
 */
#include "animation/anim_tree_view_direction.h"

#include "animation/anim_tree.h"
#include "core/assertion.h"
#include "models/granny_object.h"

#include <algorithm>
#include <cmath>

namespace {

// Radians to tens of degrees.
constexpr float k_tens_of_degrees = 5.729578f;
// Past this gap between target and direction bone, the direction bone's side may take over the
// steering.
constexpr float k_ten_degrees = 0.17453294f;

// Used on dot products before acos, so a target more than a quarter turn off gives pi/2, never
// more.
float clamp01(float value)
{
    return std::min(std::max(value, 0.0f), 1.0f);
}

// Unit 2-D vector of (x, y); false for a zero vector.
bool unit_2d(float x, float y, float& ux, float& uy)
{
    const float length = std::sqrt(x * x + y * y);
    // Written as a negated comparison so that a NaN length also counts as zero.
    if (!(length > 0.0f))
        return false;
    ux = x / length;
    uy = y / length;
    return true;
}

} // namespace

Anim_tree_view_direction::Anim_tree_view_direction(Anim_tree* tree, const std::string& name)
    : Anim_tree_node(tree, name, nullptr)
{
    register_with_tree();
    // Only a node the tree accepted is put on its list of updated nodes.
    if (m_registered)
        m_tree->add_updated_node(this);
}

bool Anim_tree_view_direction::add_node(Anim_tree_node*)
{
    // The node has no children, so structural calls are refused and logged.
    REFUSE("assert", "Assertion failed! (false).");
    return false;
}

bool Anim_tree_view_direction::remove_node(Anim_tree_node*)
{
    REFUSE("assert", "Assertion failed! (false).");
    return false;
}

Anim_tree_node* Anim_tree_view_direction::get_child(int) const
{
    REFUSE("assert", "Assertion failed! (false).");
    return nullptr;
}

void Anim_tree_view_direction::set_eye_animations(Anim_tree_node* node0, Anim_tree_node* node1,
                                                  Anim_tree_node* node2, Anim_tree_node* node3)
{
    m_eye_nodes[0] = node0, m_eye_nodes[1] = node1, m_eye_nodes[2] = node2, m_eye_nodes[3] = node3;
}

void Anim_tree_view_direction::set_head_animations(Anim_tree_node* node0, Anim_tree_node* node1,
                                                   Anim_tree_node* node2, Anim_tree_node* node3)
{
    m_head_nodes[0] = node0, m_head_nodes[1] = node1, m_head_nodes[2] = node2, m_head_nodes[3] = node3;
}

int Anim_tree_view_direction::find_bone(const std::string& name) const
{
    const Granny_object* object = get_granny_object();
    // -1 without a model; the setters also read -1 as a missing bone.
    return object ? object->get_bone_index(name) : -1;
}

bool Anim_tree_view_direction::set_eye_bone(const std::string& name)
{
    const int m_bone_index = find_bone(name);
    // On a missing bone the previous index stays, and update does nothing while either bone is
    // still -1.
    if (!DATA_CHECK(m_bone_index != -1))
        return false;
    m_eye_bone = m_bone_index;
    return true;
}

bool Anim_tree_view_direction::set_direction_bone(const std::string& name)
{
    const int m_bone_index = find_bone(name);
    if (!DATA_CHECK(m_bone_index != -1))
        return false;
    m_direction_bone = m_bone_index;
    return true;
}

void Anim_tree_view_direction::update(float elapsed)
{
    Granny_object* object = get_granny_object();
    if (!object || m_eye_bone < 0 || m_direction_bone < 0)
        return;
    // An empty world pose means nothing has been sampled yet; sampling the tree once fills it.
    if (object->world_pose().empty())
        m_tree->sample();
    const std::vector<Matrix>& world = object->world_pose();
    // Bone indices beyond the pose would read past the vector.
    if (m_eye_bone >= static_cast<int>(world.size()) || m_direction_bone >= static_cast<int>(world.size()))
        return;
    const Matrix& eye = world[m_eye_bone];
    const Matrix& direction = world[m_direction_bone];
    const Vector3 target = m_targets.empty() ? Vector3(0.0f, 0.0f, 800.0f) : m_targets.front();

    // Zero-length directions leave the states as they are.
    const Vector3 to_target = target - eye.translation();
    // The eye bone's up vector serves as its looking direction.
    const Vector3 forward = eye.up_vector();
    if (vector_length(to_target) == 0.0f || vector_length(forward) == 0.0f)
        return;
    const Vector3 t = vector_normalize(to_target);
    const Vector3 e = vector_normalize(forward);
    float tx, ty, ex, ey, dx, dy;
    // Angles are compared in the ground plane. A target straight above or below, or a direction
    // bone whose second row has no x/y part, gives no heading and ends the update.
    if (!unit_2d(t.x, t.y, tx, ty) || !unit_2d(e.x, e.y, ex, ey) ||
        !unit_2d(direction._21, direction._22, dx, dy))
        return;

    // a1 is the horizontal gap to the eye heading, a2 the difference of elevations, and a3 the
    // horizontal gap to the direction bone.
    const float a1 = std::acos(clamp01(tx * ex + ty * ey));
    const float a2 = std::fabs(std::asin(std::min(std::max(e.z, -1.0f), 1.0f)) -
                               std::asin(std::min(std::max(t.z, -1.0f), 1.0f)));
    const float a3 = std::acos(clamp01(tx * dx + ty * dy));
    // These are rates per second, reaching the full rate 1 from ten degrees up; for example, a1 =
    // 0.0873 (5 degrees) gives f = 0.5.
    const float f = std::min(a1 * k_tens_of_degrees, 1.0f);
    const float g = std::min(a2 * k_tens_of_degrees, 1.0f);
    // The sign of the 2-D cross product tells which side of the eye heading the target lies on.
    float steer = ty * ex - ey * tx;
    if (a3 > k_ten_degrees)
    {
        const float c = ty * dx - dy * tx;
        // When the target is over ten degrees off the direction bone and that bone's side opposes
        // the way H already leans, steering follows the direction bone.
        if ((c < 0.0f && m_horizontal > 0.5f) || (c > 0.0f && m_horizontal < 0.5f))
            steer = c;
    }
    // Each state moves by rate times elapsed seconds, clamped; f = 1 and elapsed 0.1 move H from
    // 0.5 to 0.6 or 0.4.
    m_horizontal = clamp01(m_horizontal + (steer > 0.0f ? f * elapsed : -f * elapsed));
    // V rises while the eye points higher than the target.
    m_vertical = clamp01(m_vertical + (e.z > t.z ? g * elapsed : -g * elapsed));

    const float h = m_horizontal, v = m_vertical;
    // At H = V = 0.5 all four weights are 1. At H = 0.75, V = 0.5 they are 0.5, 1, 0.5, 1. At H =
    // 1, V = 0 only index 1 is nonzero.
    const float weights[4] = {clamp01(std::min(2.0f - 2.0f * v, 2.0f - 2.0f * h)),
                              clamp01(std::min(2.0f - 2.0f * v, 2.0f * h)),
                              clamp01(std::min(2.0f * v, 2.0f - 2.0f * h)), clamp01(std::min(2.0f * v, 2.0f * h))};
    // The same weights go to eye and head nodes, and unset slots are skipped.
    for (int i = 0; i < 4; ++i)
        if (m_eye_nodes[i])
            m_eye_nodes[i]->set_weight(weights[i], true);
    for (int i = 0; i < 4; ++i)
        if (m_head_nodes[i])
            m_head_nodes[i]->set_weight(weights[i], true);
}
