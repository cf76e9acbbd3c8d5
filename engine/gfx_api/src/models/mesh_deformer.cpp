/*
 * Skins meshes on the processor and tests rays against boxes and triangles. compute_composites
 * turns a world pose into one matrix per binding, and deform_vertices applies those matrices to
 * every vertex, so the composites must come from the same mesh before vertices are deformed.
 * Deformable meshes blend the composites per vertex by their influences, while rigid ones use the
 * first composite whole. extend_mesh_box grows a box from the bindings' boxes under the same pose.
 * Matrices act on row vectors: a point is x times row 1, plus y times row 2, plus z times row 3,
 * plus row 4.
 */
#include "models/mesh_deformer.h"

#include <cfloat>
#include <cmath>

void compute_composites(const Model_mesh& mesh, const std::vector<Matrix>& world_pose, std::vector<Matrix>& composites)
{
    composites.resize(mesh.bindings.size());
    for (size_t i = 0; i < mesh.bindings.size(); ++i)
    {
        const int bone = mesh.bindings[i].bone;
        // Row-vector order means the inverse bind carries a vertex into the bone's space first,
        // then the bone's world matrix carries it into the world; a binding whose bone is outside
        // the pose keeps its inverse bind alone.
        composites[i] = bone >= 0 && bone < static_cast<int>(world_pose.size())
                            ? matrix_multiply(mesh.bindings[i].inverse_bind, world_pose[bone])
                            : mesh.bindings[i].inverse_bind;
    }
}

void deform_vertices(const Model_mesh& mesh, const std::vector<Matrix>& composites, Model_vertex* out)
{
    const size_t count = mesh.vertices.size();
    // A rigid mesh moves whole with its first composite; with no composites a default-constructed
    // Matrix is used.
    if (mesh.rigid)
    {
        const Matrix& m = composites.empty() ? Matrix() : composites[0];
        for (size_t v = 0; v < count; ++v)
        {
            const Model_vertex& in = mesh.vertices[v];
            const float x = in.position[0], y = in.position[1], z = in.position[2];
            const float nx = in.normal[0], ny = in.normal[1], nz = in.normal[2];
            Model_vertex& o = out[v];
            o.position[0] = x * m._11 + y * m._21 + z * m._31 + m._41;
            o.position[1] = x * m._12 + y * m._22 + z * m._32 + m._42;
            o.position[2] = x * m._13 + y * m._23 + z * m._33 + m._43;
            // Normals take only the upper 3x3, without translation; renormalising removes any
            // scale, and a normal that collapses to zero length stays zero instead of dividing by
            // zero.
            float n0 = nx * m._11 + ny * m._21 + nz * m._31;
            float n1 = nx * m._12 + ny * m._22 + nz * m._32;
            float n2 = nx * m._13 + ny * m._23 + nz * m._33;
            const float length = std::sqrt(n0 * n0 + n1 * n1 + n2 * n2);
            const float inverse = length > 0.0f ? 1.0f / length : 0.0f;
            o.normal[0] = n0 * inverse, o.normal[1] = n1 * inverse, o.normal[2] = n2 * inverse;
            o.uv[0] = in.uv[0], o.uv[1] = in.uv[1];
        }
        return;
    }
    // influence_start must hold one entry more than there are vertices, since vertex v reads
    // start[v + 1]; out must have room for every vertex.
    const uint32_t* start = mesh.influence_start.data();
    const Bone_influence* influences = mesh.influences.data();
    const Matrix* matrices = composites.data();
    for (size_t v = 0; v < count; ++v)
    {
        // The weighted sum of the bindings' matrices, then one transform.
        float m[12] = {};
        // Two influences of weight 0.25 and 0.75 give a matrix that is a quarter of the first
        // composite plus three quarters of the second; weights are summed as given, without
        // normalising.
        for (uint32_t i = start[v]; i < start[v + 1]; ++i)
        {
            const Matrix& c = matrices[influences[i].binding];
            const float w = influences[i].weight;
            m[0] += w * c._11, m[1] += w * c._12, m[2] += w * c._13;
            m[3] += w * c._21, m[4] += w * c._22, m[5] += w * c._23;
            m[6] += w * c._31, m[7] += w * c._32, m[8] += w * c._33;
            m[9] += w * c._41, m[10] += w * c._42, m[11] += w * c._43;
        }
        const Model_vertex& in = mesh.vertices[v];
        const float x = in.position[0], y = in.position[1], z = in.position[2];
        const float nx = in.normal[0], ny = in.normal[1], nz = in.normal[2];
        Model_vertex& o = out[v];
        // The same row-vector transform as the rigid case, with the blended rows in m[0..2],
        // m[3..5] and m[6..8] and the translation in m[9..11].
        o.position[0] = x * m[0] + y * m[3] + z * m[6] + m[9];
        o.position[1] = x * m[1] + y * m[4] + z * m[7] + m[10];
        o.position[2] = x * m[2] + y * m[5] + z * m[8] + m[11];
        const float n0 = nx * m[0] + ny * m[3] + nz * m[6];
        const float n1 = nx * m[1] + ny * m[4] + nz * m[7];
        const float n2 = nx * m[2] + ny * m[5] + nz * m[8];
        const float length = std::sqrt(n0 * n0 + n1 * n1 + n2 * n2);
        const float inverse = length > 0.0f ? 1.0f / length : 0.0f;
        o.normal[0] = n0 * inverse, o.normal[1] = n1 * inverse, o.normal[2] = n2 * inverse;
        o.uv[0] = in.uv[0], o.uv[1] = in.uv[1];
    }
}

void extend_mesh_box(const Model_mesh& mesh, const std::vector<Matrix>& world_pose, Vector3& min, Vector3& max)
{
    // Bindings without a box, or whose bone is outside the pose, add nothing; min and max only
    // grow, so the caller seeds them.
    for (const Bone_binding& binding : mesh.bindings)
        if (binding.has_box && binding.bone >= 0 && binding.bone < static_cast<int>(world_pose.size()))
            extend_box(binding.box_min, binding.box_max, world_pose[binding.bone], min, max);
}

bool ray_meets_box(const Vector3& origin, const Vector3& direction, const Vector3& min, const Vector3& max)
{
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {direction.x, direction.y, direction.z};
    const float lo[3] = {min.x, min.y, min.z};
    const float hi[3] = {max.x, max.y, max.z};
    for (int axis = 0; axis < 3; ++axis)
    {
        // A zero component never crosses that axis's faces, so only the other axes are tried; a
        // zero direction finds nothing.
        if (d[axis] == 0.0f)
            continue;
        // Moving up an axis the ray enters through the low face, moving down through the high one.
        const float face = d[axis] > 0.0f ? lo[axis] : hi[axis];
        const float t = (face - o[axis]) / d[axis];
        bool inside = true;
        for (int other = 0; other < 3 && inside; ++other)
        {
            if (other == axis)
                continue;
            // With origin (-5, 0, 0), direction (1, 0, 0) and a box from -1 to 1, the x face gives
            // t = 4, where y and z are 0 and inside, so the ray meets the box.
            const float at = o[other] + t * d[other];
            inside = at >= lo[other] && at <= hi[other];
        }
        if (inside)
            return true;
    }
    return false;
}

bool ray_intersects_triangle_at(const Vector3& origin, const Vector3& direction, const Vector3& a, const Vector3& b,
                                const Vector3& c, float& t)
{
    const Vector3 edge1 = b - a;
    const Vector3 edge2 = c - a;
    const Vector3 p = vector_cross_product(direction, edge2);
    const float determinant = vector_dot_product(edge1, p);
    // A determinant near zero means the direction lies in the triangle's plane; either sign is
    // kept, so both faces are hit.
    if (std::fabs(determinant) < 1e-12f)
        return false;
    const float inverse = 1.0f / determinant;
    const Vector3 s = origin - a;
    // u and v are the hit's barycentric weights of b and c; the point is inside when both are
    // non-negative and they sum to at most 1.
    const float u = vector_dot_product(s, p) * inverse;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3 q = vector_cross_product(s, edge1);
    const float v = vector_dot_product(direction, q) * inverse;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    t = vector_dot_product(edge2, q) * inverse;
    // t is measured in lengths of direction, so only hits between origin and origin + direction
    // count: origin (0, 0, -1) with direction (0, 0, 2) meets a triangle in the z = 0 plane at t =
    // 0.5.
    return t >= 0.0f && t <= 1.0f;
}
