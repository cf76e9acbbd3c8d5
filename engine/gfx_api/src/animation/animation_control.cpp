/*
 * Plays one clip against a skeleton. The constructor binds tracks to bones and, when a translation
 * track drives the root-motion bone, records its start and one cycle's ground-plane travel.
 * set_clock advances a local clock from the global one, and clip_time folds that clock into the
 * clip, either looping endlessly or clamped to the loop count. sample pins the root's x/y at the
 * start, while get_motion reports travel between the previous and current clocks using the same
 * folding.
 */
#include "animation/animation_control.h"

#include "models/animation.h"
#include "models/animation_clip.h"

#include <cmath>

Animation_control::Animation_control(const Animation* animation, const Model_skeleton& skeleton,
                                     double global_clock)
    : m_animation(animation), m_clip(animation ? animation->get_clip() : nullptr), m_skeleton(skeleton),
      m_global_clock(global_clock)
{
    if (!m_clip)
        return;
    m_length = m_clip->duration;
    m_binding = m_clip->bind(skeleton);
    const int root = skeleton.root_motion_bone;
    for (size_t i = 0; i < m_clip->tracks.size(); ++i)
        if (root >= 0 && m_binding[i] == root && m_clip->tracks[i].path == Clip_track::TRANSLATION)
            m_root_track = static_cast<int>(i);
    if (m_root_track >= 0)
    {
        m_root_start = root_position(0.0f);
        const Vector3 end = root_position(m_length);
        // Only x and y count, so vertical root movement stays in the pose.
        m_cycle_travel = Vector3(end.x - m_root_start.x, end.y - m_root_start.y, 0.0f);
    }
}

void Animation_control::set_clock(double global_clock)
{
    // The old clock is kept so get_motion can measure this step's travel.
    m_previous_local_clock = m_local_clock;
    m_local_clock += (global_clock - m_global_clock) * m_speed;
    m_global_clock = global_clock;
}

void Animation_control::set_loop_index(int index)
{
    if (!(m_length > 0.0f))
        return;
    // This finds the place within the cycle: clock 7.5 with length 2 gives 1.5, and index 1 then
    // sets the clock to 3.5.
    const double within = m_local_clock - m_length * std::floor(m_local_clock / m_length);
    const double shift = (within + index * static_cast<double>(m_length)) - m_local_clock;
    m_local_clock += shift;
    // The shift is whole cycles, so moving both clocks by it leaves their travel difference
    // unchanged for unclamped loops.
    m_previous_local_clock += shift;
}

void Animation_control::set_raw_local_clock(double clock)
{
    m_local_clock = clock;
    // With both clocks equal, get_motion is zero until set_clock runs.
    m_previous_local_clock = clock;
}

float Animation_control::clip_time(double local_clock) const
{
    if (!(m_length > 0.0f))
        return 0.0f;
    const double length = m_length;
    // A loop count clamps the clock to [0, length * count]; at or past the end, the last frame
    // holds.
    if (m_loop_count > 0)
    {
        const double end = length * m_loop_count;
        if (local_clock >= end)
            return m_length;
        if (local_clock <= 0.0)
            return 0.0f;
    }
    // Looping uses a floor-based modulo, so negative clocks wrap too: -0.5 with length 2 gives
    // 1.5.
    return static_cast<float>(local_clock - length * std::floor(local_clock / length));
}

float Animation_control::get_clamped_local_clock() const
{
    return clip_time(m_local_clock);
}

Vector3 Animation_control::root_position(float t) const
{
    float value[3];
    Animation_clip::sample_track(m_clip->tracks[m_root_track], t, value);
    // Track values lie in the root's parent space, and the parent's rest transform takes them to
    // model space.
    const Vector4 p = vector_transform(Vector3(value[0], value[1], value[2]), m_skeleton.root_parent_rest);
    return Vector3(p.x, p.y, p.z);
}

Vector3 Animation_control::travel(double local_clock) const
{
    if (m_root_track < 0 || !(m_length > 0.0f))
        return Vector3();
    const double length = m_length;
    double clock = local_clock;
    if (m_loop_count > 0)
        clock = std::min(std::max(clock, 0.0), length * m_loop_count);
    // Travel is whole cycles times one cycle's travel plus the offset inside the current cycle.
    // With length 2 and clock 5, that is 2 cycles plus the root at time 1 minus the start.
    double cycles = std::floor(clock / length);
    double within = clock - cycles * length;
    // At the very end of a counted loop, floor gives count cycles; this is recast as the last
    // cycle at its end, which gives the same sum.
    if (m_loop_count > 0 && cycles >= m_loop_count)
    {
        cycles = m_loop_count - 1;
        within = length;
    }
    const Vector3 at = root_position(static_cast<float>(within));
    const float c = static_cast<float>(cycles);
    return Vector3(m_cycle_travel.x * c + at.x - m_root_start.x, m_cycle_travel.y * c + at.y - m_root_start.y, 0.0f);
}

void Animation_control::sample(Local_pose& pose) const
{
    if (!m_clip)
        return;
    m_clip->sample(get_clamped_local_clock(), m_binding, pose);
    if (m_root_track < 0)
        return;
    // The root keeps its ground-plane place of time 0: the object travels.
    Bone_transform& root = pose[m_skeleton.root_motion_bone];
    // The root's x/y are replaced in model space, then taken back to parent space, so the root's
    // height keeps the clip's value.
    Vector4 p = vector_transform(root.translation, m_skeleton.root_parent_rest);
    p.x = m_root_start.x;
    p.y = m_root_start.y;
    const Vector4 local = vector_transform(Vector3(p.x, p.y, p.z), m_skeleton.root_parent_rest_inverse);
    root.translation = Vector3(local.x, local.y, local.z);
}
