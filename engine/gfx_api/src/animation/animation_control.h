#pragma once

#include "math/math_types.h"
#include "models/model_skeleton.h"

#include <vector>

class Animation;
class Animation_clip;

// One clip playing on a skeleton: its own clock (seconds of clip time, 0 when
// the control is made), speed, loop count, and the root motion it produced
// since the clock was last set. Root motion is the ground-plane travel of the
// skeleton's root-motion bone: it leaves the pose (held where it is at time
// 0) and moves the object instead, one cycle's travel per loop.
class Animation_control
{
public:
    // `global_clock`: the clock the control's own starts from.
    Animation_control(const Animation* animation, const Model_skeleton& skeleton, double global_clock);

    // Advances the control's clock by the global clock's change times the
    // speed.
    void set_clock(double global_clock);
    void set_speed(float speed) { m_speed = speed; }
    float get_speed() const { return m_speed; }
    // 0 loops endlessly.
    void set_loop_count(int count) { m_loop_count = count < 0 ? 0 : count; }
    int get_loop_count() const { return m_loop_count; }
    // Moves the clock into loop `index` at the same place within the cycle.
    void set_loop_index(int index);
    // Sets the clock without producing travel.
    void set_raw_local_clock(double clock);
    double get_raw_local_clock() const { return m_local_clock; }
    // The clip time the clock stands at: within [0, length].
    float get_clamped_local_clock() const;
    float get_length() const { return m_length; }
    const Animation* get_animation() const { return m_animation; }

    // Writes the clip's pose at the clock into `pose` (which holds the
    // skeleton's values for what the clip does not key).
    void sample(Local_pose& pose) const;
    // Model-space ground-plane travel between the previous clock and this one.
    Vector3 get_motion() const { return travel(m_local_clock) - travel(m_previous_local_clock); }
    // Ground-plane travel of one whole cycle.
    Vector3 get_cycle_travel() const { return m_cycle_travel; }

private:
    float clip_time(double local_clock) const;
    Vector3 root_position(float clip_time) const;
    Vector3 travel(double local_clock) const;

    const Animation* m_animation;
    const Animation_clip* m_clip;
    const Model_skeleton& m_skeleton;
    std::vector<int> m_binding;
    float m_length = 0.0f;
    double m_local_clock = 0.0;
    double m_previous_local_clock = 0.0;
    double m_global_clock;
    float m_speed = 1.0f;
    int m_loop_count = 0;
    int m_root_track = -1;
    Vector3 m_root_start;
    Vector3 m_cycle_travel;
};
