/*
 * Quaternion and bone-transform arithmetic for poses. It converts between
 * translation-rotation-scale transforms and row-vector matrices, blends two transforms by shortest
 * arc, averages many through Transform_sum, and bounds boxes under a matrix. decompose_matrix
 * takes its rotation from quaternion_from_rows. Transform_sum is used by calling add once per
 * weighted transform, then result. Every rotation these functions return ends in
 * quaternion_normalize, so a degenerate sum comes back as the identity rather than zero.
 */
#include "models/pose_math.h"

#include <algorithm>
#include <cmath>

float quaternion_dot(const Quaternion& a, const Quaternion& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

Quaternion quaternion_normalize(const Quaternion& q)
{
    const float length = std::sqrt(quaternion_dot(q, q));
    // The negated test also catches a NaN length, so a zero or invalid quaternion gives the
    // default identity instead of a division by zero.
    if (!(length > 1e-20f))
        return Quaternion();
    return Quaternion{q.x / length, q.y / length, q.z / length, q.w / length};
}

Quaternion quaternion_slerp(const Quaternion& a, const Quaternion& b_in, float t)
{
    Quaternion b = b_in;
    float cosine = quaternion_dot(a, b);
    // q and -q are the same rotation. Moving b into a's hemisphere makes the blend take the
    // shorter arc and keeps cosine non-negative for acos.
    if (cosine < 0.0f)
    {
        b = Quaternion{-b.x, -b.y, -b.z, -b.w};
        cosine = -cosine;
    }
    float wa = 1.0f - t, wb = t;
    // Nearly equal rotations: the linear blend is exact enough and avoids
    // dividing by a vanishing sine.
    if (cosine < 0.9995f)
    {
        const float angle = std::acos(cosine);
        const float sine = std::sin(angle);
        wa = std::sin((1.0f - t) * angle) / sine;
        wb = std::sin(t * angle) / sine;
    }
    return quaternion_normalize(
        Quaternion{wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w});
}

Quaternion quaternion_from_rows(const Matrix& m)
{
    // The column-vector rotation matrix is the transpose of the rows.
    const float r00 = m._11, r01 = m._21, r02 = m._31;
    const float r10 = m._12, r11 = m._22, r12 = m._32;
    const float r20 = m._13, r21 = m._23, r22 = m._33;
    Quaternion q;
    const float trace = r00 + r11 + r22;
    // Branches on the largest of the trace and the diagonal so that the divisor s stays well away
    // from zero. Example: the identity has trace 3, so s = 4, w = 1 and x = y = z = 0.
    if (trace > 0.0f)
    {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q.w = 0.25f * s;
        q.x = (r21 - r12) / s;
        q.y = (r02 - r20) / s;
        q.z = (r10 - r01) / s;
    }
    else if (r00 > r11 && r00 > r22)
    {
        const float s = std::sqrt(1.0f + r00 - r11 - r22) * 2.0f;
        q.w = (r21 - r12) / s;
        q.x = 0.25f * s;
        q.y = (r01 + r10) / s;
        q.z = (r02 + r20) / s;
    }
    else if (r11 > r22)
    {
        const float s = std::sqrt(1.0f + r11 - r00 - r22) * 2.0f;
        q.w = (r02 - r20) / s;
        q.x = (r01 + r10) / s;
        q.y = 0.25f * s;
        q.z = (r12 + r21) / s;
    }
    else
    {
        const float s = std::sqrt(1.0f + r22 - r00 - r11) * 2.0f;
        q.w = (r10 - r01) / s;
        q.x = (r02 + r20) / s;
        q.y = (r12 + r21) / s;
        q.z = 0.25f * s;
    }
    return quaternion_normalize(q);
}

Matrix compose_matrix(const Bone_transform& t)
{
    const Quaternion& q = t.rotation;
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    const float sx = t.scale.x, sy = t.scale.y, sz = t.scale.z;
    // Row i is rotated axis i times that axis's scale, and the fourth row is the translation, so p
    // times M scales, rotates, then translates.
    return Matrix(sx * (1.0f - 2.0f * (yy + zz)), sx * 2.0f * (xy + wz), sx * 2.0f * (xz - wy), 0.0f,
                  sy * 2.0f * (xy - wz), sy * (1.0f - 2.0f * (xx + zz)), sy * 2.0f * (yz + wx), 0.0f,
                  sz * 2.0f * (xz + wy), sz * 2.0f * (yz - wx), sz * (1.0f - 2.0f * (xx + yy)), 0.0f,
                  t.translation.x, t.translation.y, t.translation.z, 1.0f);
}

Bone_transform decompose_matrix(const Matrix& m)
{
    Bone_transform t;
    t.translation = Vector3(m._41, m._42, m._43);
    // The row lengths are the scales, so shear has no place in the result. A zero-length row
    // becomes the matching unit axis so that the rotation stays well formed.
    Vector3 rows[3] = {Vector3(m._11, m._12, m._13), Vector3(m._21, m._22, m._23), Vector3(m._31, m._32, m._33)};
    float scale[3];
    for (int i = 0; i < 3; ++i)
    {
        scale[i] = vector_length(rows[i]);
        rows[i] = scale[i] > 0.0f ? rows[i] * (1.0f / scale[i]) : Vector3(i == 0, i == 1, i == 2);
    }
    // A negative triple product means a mirroring basis, and flipping row 0 with its scale
    // restores a proper rotation. Example: for diag(-1, 1, 1), cross(row 0, row 1) is (0, 0, -1),
    // and its dot with row 2 is -1. Scale x becomes -1 and the rotation becomes the identity.
    if (vector_dot_product(vector_cross_product(rows[0], rows[1]), rows[2]) < 0.0f)
    {
        scale[0] = -scale[0];
        rows[0] = rows[0] * -1.0f;
    }
    t.scale = Vector3(scale[0], scale[1], scale[2]);
    Matrix rotation;
    rotation._11 = rows[0].x, rotation._12 = rows[0].y, rotation._13 = rows[0].z;
    rotation._21 = rows[1].x, rotation._22 = rows[1].y, rotation._23 = rows[1].z;
    rotation._31 = rows[2].x, rotation._32 = rows[2].y, rotation._33 = rows[2].z;
    t.rotation = quaternion_from_rows(rotation);
    return t;
}

Bone_transform blend_transforms(const Bone_transform& a, const Bone_transform& b, float t)
{
    // A t outside 0...1 returns an endpoint, so this never extrapolates.
    if (t <= 0.0f)
        return a;
    if (t >= 1.0f)
        return b;
    Bone_transform r;
    r.translation = a.translation + (b.translation - a.translation) * t;
    r.scale = a.scale + (b.scale - a.scale) * t;
    r.rotation = quaternion_slerp(a.rotation, b.rotation, t);
    return r;
}

void Transform_sum::add(const Bone_transform& t, float w)
{
    translation = translation + t.translation * w;
    scale = scale + t.scale * w;
    float sign = 1.0f;
    // The test is against the running sum: a rotation in the opposite hemisphere is added negated,
    // so q and -q cannot cancel.
    if (has_rotation && quaternion_dot(rotation, t.rotation) < 0.0f)
        sign = -1.0f;
    has_rotation = true;
    const float ws = w * sign;
    rotation.x += t.rotation.x * ws;
    rotation.y += t.rotation.y * ws;
    rotation.z += t.rotation.z * ws;
    rotation.w += t.rotation.w * ws;
    weight += w;
}

Bone_transform Transform_sum::result() const
{
    Bone_transform t;
    // With no positive total weight, the default identity transform comes back.
    if (!(weight > 0.0f))
        return t;
    const float inverse = 1.0f / weight;
    t.translation = translation * inverse;
    t.scale = scale * inverse;
    t.rotation = quaternion_normalize(rotation);
    return t;
}

void extend_box(const Vector3& box_min, const Vector3& box_max, const Matrix& transform, Vector3& min,
                Vector3& max)
{
    // Bits 0, 1 and 2 of corner pick max over min for x, y and z, so corner 5 (binary 101) is
    // (max.x, min.y, max.z). min and max are only widened, so the caller must seed them.
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector3 p((corner & 1) ? box_max.x : box_min.x, (corner & 2) ? box_max.y : box_min.y,
                        (corner & 4) ? box_max.z : box_min.z);
        const Vector4 q = vector_transform(p, transform);
        min.x = std::min(min.x, q.x), min.y = std::min(min.y, q.y), min.z = std::min(min.z, q.z);
        max.x = std::max(max.x, q.x), max.y = std::max(max.y, q.y), max.z = std::max(max.z, q.z);
    }
}
