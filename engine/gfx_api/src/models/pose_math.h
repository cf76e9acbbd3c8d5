#pragma once

#include "math/math_types.h"

// Rotations and bone transforms of the model runtime. Poses are kept as
// translation, rotation and scale per bone (what clips key and blends mix);
// matrices follow the engine's row-vector convention.

struct Quaternion
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

float quaternion_dot(const Quaternion& a, const Quaternion& b);
// Unit length; a zero quaternion becomes the identity.
Quaternion quaternion_normalize(const Quaternion& q);
// The shortest-arc interpolation from a to b.
Quaternion quaternion_slerp(const Quaternion& a, const Quaternion& b, float t);
// The rotation of the upper 3x3 part of a row-vector matrix whose rows are
// orthonormal (a proper rotation).
Quaternion quaternion_from_rows(const Matrix& rotation);

// Scale, then rotation, then translation.
struct Bone_transform
{
    Vector3 translation;
    Quaternion rotation;
    Vector3 scale{1.0f, 1.0f, 1.0f};
};

// The row-vector matrix of a bone transform: p x M = rotate(scale * p) + t.
Matrix compose_matrix(const Bone_transform& transform);
// Splits an affine row-vector matrix into scale, rotation and translation;
// a mirroring matrix gets a negative x scale.
Bone_transform decompose_matrix(const Matrix& matrix);
// a + (b - a) t per component, rotations by shortest arc.
Bone_transform blend_transforms(const Bone_transform& a, const Bone_transform& b, float t);

// Weighted sums of bone transforms: rotations are summed in the hemisphere of
// the first one added, then everything is divided by the total weight.
struct Transform_sum
{
    Vector3 translation;
    Quaternion rotation{0.0f, 0.0f, 0.0f, 0.0f};
    Vector3 scale{0.0f, 0.0f, 0.0f};
    float weight = 0.0f;
    bool has_rotation = false;

    void add(const Bone_transform& transform, float w);
    Bone_transform result() const;
};

// The axis-aligned bounds of a box's eight corners under a transform,
// extending `min` and `max`.
void extend_box(const Vector3& box_min, const Vector3& box_max, const Matrix& transform, Vector3& min,
                Vector3& max);
