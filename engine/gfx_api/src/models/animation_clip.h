#pragma once

#include "models/model_skeleton.h"

#include <string>
#include <vector>

// The keys of one animated property of one node, converted to model space.
struct Clip_track
{
    enum Path
    {
        TRANSLATION,
        ROTATION,
        SCALE
    };
    enum Interpolation
    {
        LINEAR,
        STEP,
        CUBIC_SPLINE
    };

    std::string bone_name;
    Path path = TRANSLATION;
    Interpolation interpolation = LINEAR;
    std::vector<float> times;
    // Per key 3 (translation, scale) or 4 (rotation x, y, z, w) floats; cubic
    // splines hold in-tangent, value and out-tangent per key.
    std::vector<float> values;

    int get_width() const { return path == ROTATION ? 4 : 3; }
};

// One animation of a model file. Its length is its last key's time; it binds
// to a skeleton by node name, and bones without a track keep what the pose
// had.
class Animation_clip
{
public:
    std::string name;
    float duration = 0.0f;
    std::vector<Clip_track> tracks;

    // The bone of each track in that skeleton, -1 where it has none.
    std::vector<int> bind(const Model_skeleton& skeleton) const;
    // Writes the clip's values at time t into the bound bones of `pose`.
    void sample(float t, const std::vector<int>& binding, Local_pose& pose) const;
    // The value of one track at time t (3 or 4 floats).
    static void sample_track(const Clip_track& track, float t, float* out);
};
