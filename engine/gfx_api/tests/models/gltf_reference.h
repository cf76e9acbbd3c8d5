/*
 * Recomputes poses straight from raw glTF data, apart from the engine. load reads a .gltf or .glb
 * into a tinygltf model. global_matrices samples one clip into every node's global matrix.
 * skinned_positions blends a skinned primitive's vertices with those matrices, and to_engine moves
 * the results into engine axes. Matrices are 16 doubles, column-major, so element (row, column)
 * sits at column*4+row. read flattens an accessor into doubles that the sampler and the skinning
 * code index as element times width.
 */
#pragma once

// An independent reading of a glTF file for the model tests: node matrices
// at a clip time and skinned vertices computed straight from the file in
// glTF's own space (metres, y up), to hold the engine's runtime against.

#include "math/math_types.h"

#include <tiny_gltf.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace gltf_reference {

using Mat4 = std::array<double, 16>; // column-major, column vectors

inline Mat4 identity()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// Returns a·b: each entry sums row `row` of a against column `c` of b, so the product applies b
// first, as a parent's global times a child's local needs.
inline Mat4 multiply(const Mat4& a, const Mat4& b)
{
    Mat4 r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k)
                r[c * 4 + row] += a[k * 4 + row] * b[c * 4 + k];
    return r;
}

// Builds translation·rotation·scale: the upper 3×3 is the rotation of the unit quaternion (x, y,
// z, w) with each column scaled by the matching s, and t fills the fourth column; q = (0, 0, 0, 1)
// with s = 1 gives a pure translation.
inline Mat4 trs(const double t[3], const double q[4], const double s[3])
{
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    Mat4 m = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,
              2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,
              2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0,
              t[0], t[1], t[2], 1};
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            m[c * 4 + row] *= s[c];
    return m;
}

// Elements of an accessor as doubles (normalised integers scaled).
inline std::vector<double> read(const tinygltf::Model& model, int index)
{
    const tinygltf::Accessor& a = model.accessors[index];
    const tinygltf::BufferView& v = model.bufferViews[a.bufferView];
    const unsigned char* base = model.buffers[v.buffer].data.data() + v.byteOffset + a.byteOffset;
    const int components = tinygltf::GetNumComponentsInType(a.type);
    const int size = tinygltf::GetComponentSizeInBytes(a.componentType);
    // A byteStride of 0 means tightly packed, so a float VEC3 steps 12 bytes per element.
    const size_t stride = v.byteStride ? v.byteStride : size_t(components) * size;
    std::vector<double> out;
    for (size_t i = 0; i < a.count; ++i)
        for (int c = 0; c < components; ++c)
        {
            const unsigned char* p = base + i * stride + c * size;
            double value = 0;
            switch (a.componentType)
            {
            case TINYGLTF_COMPONENT_TYPE_FLOAT:
            {
                float f;
                std::memcpy(&f, p, 4);
                value = f;
                break;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                // Normalised unsigned bytes and shorts map onto 0..1 (255 becomes 1.0);
                // unnormalised ones, such as joint indices, keep their integer value.
                value = a.normalized ? p[0] / 255.0 : p[0];
                break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
            {
                uint16_t u;
                std::memcpy(&u, p, 2);
                value = a.normalized ? u / 65535.0 : u;
                break;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
            {
                uint32_t u;
                std::memcpy(&u, p, 4);
                value = u;
                break;
            }
            }
            out.push_back(value);
        }
    return out;
}

inline bool load(const std::string& path, tinygltf::Model& model)
{
    tinygltf::TinyGLTF loader;
    std::string error, warning;
    // Only a lowercase .glb suffix picks the binary loader; error and warning text is dropped, so
    // a failed load shows only as false.
    const bool binary = path.size() > 4 && path.substr(path.size() - 4) == ".glb";
    return binary ? loader.LoadBinaryFromFile(&model, &error, &warning, path)
                  : loader.LoadASCIIFromFile(&model, &error, &warning, path);
}

// Every node's global matrix with clip `clip` (-1: none) at time t; linear
// keys only.
inline std::vector<Mat4> global_matrices(const tinygltf::Model& model, int clip, double time)
{
    const size_t count = model.nodes.size();
    std::vector<std::array<double, 10>> local(count);
    std::vector<Mat4> fixed(count);
    std::vector<bool> has_matrix(count, false);
    for (size_t i = 0; i < count; ++i)
    {
        const tinygltf::Node& n = model.nodes[i];
        std::array<double, 10>& l = local[i];
        // Slots 0–2 hold translation, 3–6 the quaternion (x, y, z, w), and 7–9 scale; the defaults
        // are the identity, so a node that stores none of them stays at rest.
        l = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
        // A node given as a full matrix keeps it in `fixed`, and that matrix replaces its TRS when
        // globals are built, so channels aimed at such a node change nothing.
        if (n.matrix.size() == 16)
        {
            has_matrix[i] = true;
            std::copy(n.matrix.begin(), n.matrix.end(), fixed[i].begin());
        }
        for (size_t k = 0; k < n.translation.size(); ++k)
            l[k] = n.translation[k];
        for (size_t k = 0; k < n.rotation.size(); ++k)
            l[3 + k] = n.rotation[k];
        for (size_t k = 0; k < n.scale.size(); ++k)
            l[7 + k] = n.scale[k];
    }
    if (clip >= 0)
        for (const tinygltf::AnimationChannel& channel : model.animations[clip].channels)
        {
            const tinygltf::AnimationSampler& sampler = model.animations[clip].samplers[channel.sampler];
            const std::vector<double> times = read(model, sampler.input);
            const std::vector<double> values = read(model, sampler.output);
            const int width = channel.target_path == "rotation" ? 4 : 3;
            const int offset = channel.target_path == "translation" ? 0 : channel.target_path == "rotation" ? 3 : 7;
            // Morph weights belong to no node matrix and are skipped.
            if (channel.target_path == "weights")
                continue;
            // Picks the last key at or before the time; before the first key or after the last, u
            // stays 0 and that key's value holds. With times {0, 1} at t = 0.25: key 0, next 1, u
            // = 0.25, so "walk" puts Bip01 at (0, 0, 0.25).
            size_t key = 0;
            while (key + 1 < times.size() && times[key + 1] <= time)
                ++key;
            double u = 0;
            size_t next = key;
            if (time > times[key] && key + 1 < times.size())
            {
                next = key + 1;
                u = (time - times[key]) / (times[next] - times[key]);
            }
            double* target = local[channel.target_node].data() + offset;
            const double* a = values.data() + key * width;
            const double* b = values.data() + next * width;
            // Rotations are slerped along the shorter arc, because a negative dot flips b.
            // Near-equal quaternions (dot ≥ 0.9995) use linear weights instead of dividing by a
            // tiny sin(angle). For "nod" at t = 1: dot ≈ 0.7071, angle π/4, both weights ≈ 0.5412,
            // giving (0.3827, 0, 0, 0.9239), a 45° turn about x.
            if (width == 4)
            {
                double dot = 0;
                for (int k = 0; k < 4; ++k)
                    dot += a[k] * b[k];
                const double sign = dot < 0 ? -1 : 1;
                dot *= sign;
                double wa = 1 - u, wb = u;
                if (dot < 0.9995)
                {
                    const double angle = std::acos(dot);
                    wa = std::sin((1 - u) * angle) / std::sin(angle);
                    wb = std::sin(u * angle) / std::sin(angle);
                }
                double length = 0;
                for (int k = 0; k < 4; ++k)
                {
                    target[k] = wa * a[k] + wb * sign * b[k];
                    length += target[k] * target[k];
                }
                for (int k = 0; k < 4; ++k)
                    target[k] /= std::sqrt(length);
            }
            else
                for (int k = 0; k < 3; ++k)
                    target[k] = a[k] + (b[k] - a[k]) * u;
        }
    std::vector<Mat4> global(count, identity());
    std::vector<bool> done(count, false);
    std::vector<int> parent(count, -1);
    for (size_t i = 0; i < count; ++i)
        for (int child : model.nodes[i].children)
            parent[child] = static_cast<int>(i);
    // Each node climbs to its first already computed ancestor or past the root, then resolves
    // top-down. Every parent's global therefore exists before its child uses it, whatever order
    // the nodes are stored in.
    for (size_t i = 0; i < count; ++i)
    {
        std::vector<int> chain;
        for (int n = static_cast<int>(i); n >= 0 && !done[n]; n = parent[n])
            chain.push_back(n);
        for (auto n = chain.rbegin(); n != chain.rend(); ++n)
        {
            const Mat4 own = has_matrix[*n] ? fixed[*n] : trs(&local[*n][0], &local[*n][3], &local[*n][7]);
            global[*n] = parent[*n] >= 0 ? multiply(global[parent[*n]], own) : own;
            done[*n] = true;
        }
    }
    return global;
}

// A glTF point (metres, y up) in the engine's model space.
inline Vector3 to_engine(double x, double y, double z)
{
    // Engine x is glTF z (forward), engine y is glTF x, and engine z is glTF y (up), each metre
    // scaled by 100: the walker's head at glTF (0, 0.8, 0) lands at (0, 0, 80).
    return Vector3(float(100 * z), float(100 * x), float(100 * y));
}

// The skinned positions of the first primitive of a skinned mesh node, in
// engine model space.
inline std::vector<Vector3> skinned_positions(const tinygltf::Model& model, int node, const std::vector<Mat4>& global)
{
    // The node needs a skin and a mesh, and the first primitive needs POSITION, JOINTS_0 and
    // WEIGHTS_0; otherwise .at throws std::out_of_range.
    const tinygltf::Skin& skin = model.skins[model.nodes[node].skin];
    const tinygltf::Primitive& primitive = model.meshes[model.nodes[node].mesh].primitives[0];
    const std::vector<double> positions = read(model, primitive.attributes.at("POSITION"));
    const std::vector<double> joints = read(model, primitive.attributes.at("JOINTS_0"));
    const std::vector<double> weights = read(model, primitive.attributes.at("WEIGHTS_0"));
    const std::vector<double> inverse_binds = read(model, skin.inverseBindMatrices);
    std::vector<Vector3> out;
    for (size_t v = 0; v < positions.size() / 3; ++v)
    {
        double p[3] = {0, 0, 0}, total = 0;
        // Weights are divided by their sum so a vertex still blends to a full position when its
        // four weights don't add to 1; zero weights skip their joint.
        for (int k = 0; k < 4; ++k)
            total += weights[v * 4 + k];
        for (int k = 0; k < 4; ++k)
        {
            const double w = weights[v * 4 + k] / total;
            if (w <= 0)
                continue;
            const int joint = static_cast<int>(joints[v * 4 + k]);
            Mat4 inverse_bind;
            std::copy(inverse_binds.begin() + joint * 16, inverse_binds.begin() + joint * 16 + 16, inverse_bind.begin());
            // JOINTS_0 values index skin.joints, not the node list. A body vertex bound to Bip01
            // at walk t = 0.5 moves 0.5 m along glTF z, which is 50 along engine x.
            const Mat4 m = multiply(global[skin.joints[joint]], inverse_bind);
            for (int r = 0; r < 3; ++r)
                p[r] += w * (m[r] * positions[v * 3] + m[4 + r] * positions[v * 3 + 1] + m[8 + r] * positions[v * 3 + 2] +
                             m[12 + r]);
        }
        out.push_back(to_engine(p[0], p[1], p[2]));
    }
    return out;
}

} // namespace gltf_reference
