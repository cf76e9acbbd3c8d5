#pragma once

#include "math/math_types.h"
#include "models/extended_data.h"
#include "models/pose_math.h"

#include <string>
#include <vector>

// A transform per bone of a skeleton, in bone order: what clips and blends
// produce before it is turned into matrices.
using Local_pose = std::vector<Bone_transform>;

struct Model_bone
{
    std::string name;
    // Always below the bone's own index; -1 for a root.
    int parent = -1;
    Bone_transform rest;
    Extended_data extras;
};

// The bones of a model, parents before children. The root-motion bone is
// the first joint of the model's skin whose parent is not a joint: its
// ground-plane travel moves the object instead of the pose.
class Model_skeleton
{
public:
    std::vector<Model_bone> bones;
    int root_motion_bone = -1;
    // The rest placement, in model space, of the root-motion bone's parent
    // (the identity without one): it turns the bone's own translation into
    // model-space travel.
    Matrix root_parent_rest;
    Matrix root_parent_rest_inverse;

    int get_bone_count() const { return static_cast<int>(bones.size()); }
    // The bone's index, or -1.
    int find_bone(const std::string& name) const;
    Local_pose rest_pose() const;
    // World matrices of every bone: each bone's local matrix times its
    // parent's, the roots' times `offset`.
    void build_world_pose(const Local_pose& pose, const Matrix& offset, std::vector<Matrix>& world) const;
};
