/*
 * Samples keyed animation tracks into a local pose. bind maps each track to a bone index by name
 * once. sample then evaluates every bound track at a time and writes its translation, rotation or
 * scale into the pose. sample_track finds the key interval by binary search and interpolates by
 * step, linearly (slerp for rotations) or by cubic Hermite spline. Outside the keyed range it
 * holds the first or the last value.
 */
#include "models/animation_clip.h"

#include <algorithm>
#include <cmath>

std::vector<int> Animation_clip::bind(const Model_skeleton& skeleton) const
{
    std::vector<int> binding(tracks.size(), -1);
    for (size_t i = 0; i < tracks.size(); ++i)
        binding[i] = skeleton.find_bone(tracks[i].bone_name);
    return binding;
}

void Animation_clip::sample_track(const Clip_track& track, float t, float* out)
{
    const int width = track.get_width();
    const bool cubic = track.interpolation == Clip_track::CUBIC_SPLINE;
    // Cubic keys store in-tangent, value and out-tangent, so one key spans three widths and its
    // value starts one width in. For example, rotation key 2 has its value at 2 * 12 + 4 = 28.
    const int stride = cubic ? 3 * width : width;
    const int value_offset = cubic ? width : 0;
    const size_t keys = track.times.size();
    auto value = [&](size_t key) { return track.values.data() + key * stride + value_offset; };

    if (keys == 0)
        return;
    // A single key, or a time at or before the first key, gives the first value; there is no
    // extrapolation.
    if (keys == 1 || t <= track.times.front())
    {
        std::copy(value(0), value(0) + width, out);
        return;
    }
    if (t >= track.times.back())
    {
        std::copy(value(keys - 1), value(keys - 1) + width, out);
        return;
    }
    // upper_bound finds the first key later than t. Here t lies strictly between the first and
    // last times, so next is between 1 and keys - 1.
    const size_t next = static_cast<size_t>(std::upper_bound(track.times.begin(), track.times.end(), t) -
                                            track.times.begin());
    const size_t key = next - 1;
    const float t0 = track.times[key], t1 = track.times[next];
    const float span = t1 - t0;
    // Keys 1 and 3 with t = 1.5 give u = 0.25; two keys at the same time give u = 0 instead of
    // dividing by zero.
    const float u = span > 0.0f ? (t - t0) / span : 0.0f;
    const float* a = value(key);
    const float* b = value(next);

    if (track.interpolation == Clip_track::STEP)
    {
        std::copy(a, a + width, out);
        return;
    }
    if (cubic)
    {
        // Key a's out-tangent sits two widths into its key and key b's in-tangent at its start.
        // The tangents are multiplied by span to scale them to this interval.
        const float* a_out = track.values.data() + key * stride + 2 * width;
        const float* b_in = track.values.data() + next * stride;
        const float u2 = u * u, u3 = u2 * u;
        const float h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u;
        const float h01 = -2 * u3 + 3 * u2, h11 = u3 - u2;
        for (int i = 0; i < width; ++i)
            out[i] = h00 * a[i] + h10 * span * a_out[i] + h01 * b[i] + h11 * span * b_in[i];
        // Hermite blending of quaternion components does not keep unit length, so rotations are
        // renormalised.
        if (width == 4)
        {
            const Quaternion q = quaternion_normalize(Quaternion{out[0], out[1], out[2], out[3]});
            out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
        }
        return;
    }
    if (width == 4)
    {
        const Quaternion q =
            quaternion_slerp(Quaternion{a[0], a[1], a[2], a[3]}, Quaternion{b[0], b[1], b[2], b[3]}, u);
        out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
        return;
    }
    for (int i = 0; i < width; ++i)
        out[i] = a[i] + (b[i] - a[i]) * u;
}

void Animation_clip::sample(float t, const std::vector<int>& binding, Local_pose& pose) const
{
    // Stops at the shorter of tracks and binding, and skips tracks whose bone is negative or
    // beyond the pose.
    for (size_t i = 0; i < tracks.size() && i < binding.size(); ++i)
    {
        const int bone = binding[i];
        if (bone < 0 || bone >= static_cast<int>(pose.size()))
            continue;
        // Four floats hold the widest track, a rotation.
        float v[4];
        const Clip_track& track = tracks[i];
        sample_track(track, t, v);
        Bone_transform& target = pose[bone];
        switch (track.path)
        {
        case Clip_track::TRANSLATION:
            target.translation = Vector3(v[0], v[1], v[2]);
            break;
        case Clip_track::ROTATION:
            target.rotation = Quaternion{v[0], v[1], v[2], v[3]};
            break;
        case Clip_track::SCALE:
            target.scale = Vector3(v[0], v[1], v[2]);
            break;
        }
    }
}
