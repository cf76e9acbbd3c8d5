/*
 * Builds Model_mesh records from the glTF meshes attached to scene nodes. read_meshes visits mesh
 * nodes in bone order, and read_node_meshes reads each node's skin bindings once. For each
 * primitive it then reads the attributes with read_primitive and unrolls the indices with
 * triangle_list. Vertices are shared, or split per triangle when normals are absent, and are
 * converted into model space; skinned vertices get renormalised influences from add_influences.
 * Triangles are then rewound and build_boxes computes per-binding bounds from the finished
 * vertices. Non-triangle, empty or oversized primitives are skipped, while malformed data fails
 * the whole read.
 */
#include "models/gltf/gltf_reading.h"
#include "models/model_file.h"

#include "core/log.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace gltf_reading {

namespace {

// Tag passed to LOG_WARN for this file's warnings.
const char* const k_module = "model";
// Meshes are drawn with 16-bit indices.
constexpr size_t k_max_vertices = 65535;

// Triangle lists from a primitive's indices; strips and fans are unrolled.
bool triangle_list(int mode, const std::vector<uint32_t>& in, std::vector<uint32_t>& out)
{
    out.clear();
    // A negative mode is read as plain triangles; leftover indices that do not fill a triangle are
    // dropped, so 7 indices give 6.
    if (mode == TINYGLTF_MODE_TRIANGLES || mode < 0)
    {
        out.assign(in.begin(), in.begin() + (in.size() / 3) * 3);
        return true;
    }
    if (mode == TINYGLTF_MODE_TRIANGLE_STRIP)
    {
        for (size_t i = 2; i < in.size(); ++i)
        {
            // Odd steps swap the first two corners to keep a strip's winding: {0,1,2,3} gives
            // {0,1,2} then {2,1,3}.
            if ((i & 1) == 0)
                out.insert(out.end(), {in[i - 2], in[i - 1], in[i]});
            else
                out.insert(out.end(), {in[i - 1], in[i - 2], in[i]});
        }
        return true;
    }
    if (mode == TINYGLTF_MODE_TRIANGLE_FAN)
    {
        // Every triangle shares the first index: {0,1,2,3} gives {0,1,2} and {0,2,3}.
        for (size_t i = 2; i < in.size(); ++i)
            out.insert(out.end(), {in[0], in[i - 1], in[i]});
        return true;
    }
    // Points and lines yield false, and the caller skips the primitive.
    return false;
}

// The accessor index of a named attribute, or -1 when the primitive lacks it.
int find_attribute(const tinygltf::Primitive& primitive, const char* name)
{
    const auto found = primitive.attributes.find(name);
    return found == primitive.attributes.end() ? -1 : found->second;
}

// Raw attribute arrays of one primitive as stored in the file. joints and weights hold four
// entries per vertex per influence set, one whole set after another, and influence_sets counts the
// sets read, from 0 to 2.
struct Primitive_data
{
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> uvs;
    std::vector<uint32_t> joints;
    std::vector<float> weights;
    int influence_sets = 0;
};

bool read_primitive(const tinygltf::Model& model, const tinygltf::Primitive& primitive, bool skinned,
                    Primitive_data& data, std::string& error)
{
    const int position = find_attribute(primitive, "POSITION");
    if (position < 0)
    {
        error = "a primitive has no POSITION";
        return false;
    }
    if (!read_floats(model, position, 3, data.positions, error))
        return false;
    const size_t count = data.positions.size() / 3;
    const int normal = find_attribute(primitive, "NORMAL");
    if (normal >= 0 && (!read_floats(model, normal, 3, data.normals, error) || data.normals.size() != count * 3))
        return error.empty() ? (error = "NORMAL and POSITION differ in length", false) : false;
    const int uv = find_attribute(primitive, "TEXCOORD_0");
    if (uv >= 0 && (!read_floats(model, uv, 2, data.uvs, error) || data.uvs.size() != count * 2))
        return error.empty() ? (error = "TEXCOORD_0 and POSITION differ in length", false) : false;
    // Unskinned meshes ignore any joint data the primitive carries.
    if (!skinned)
        return true;
    // Reads the JOINTS_0/WEIGHTS_0 pair, then the _1 pair, stopping at the first set where either
    // accessor is missing, so a _1 pair without a _0 pair is never read.
    for (int set = 0; set < 2; ++set)
    {
        const int joints = find_attribute(primitive, set == 0 ? "JOINTS_0" : "JOINTS_1");
        const int weights = find_attribute(primitive, set == 0 ? "WEIGHTS_0" : "WEIGHTS_1");
        if (joints < 0 || weights < 0)
            break;
        std::vector<uint32_t> j;
        std::vector<float> w;
        if (!read_uints(model, joints, 4, j, error) || !read_floats(model, weights, 4, w, error))
            return false;
        if (j.size() != count * 4 || w.size() != count * 4)
        {
            error = "JOINTS or WEIGHTS and POSITION differ in length";
            return false;
        }
        data.joints.insert(data.joints.end(), j.begin(), j.end());
        data.weights.insert(data.weights.end(), w.begin(), w.end());
        ++data.influence_sets;
    }
    return true;
}

// The influences of one vertex, renormalised; a vertex without any follows
// the first joint.
void add_influences(const Primitive_data& data, size_t vertex, size_t joint_count, Model_mesh& mesh,
                    bool& bad_joint)
{
    const size_t count = data.positions.size() / 3;
    const size_t first = mesh.influences.size();
    float total = 0.0f;
    for (int set = 0; set < data.influence_sets; ++set)
        for (int k = 0; k < 4; ++k)
        {
            // Indexes the set-major layout: with 10 vertices, set 1, vertex 3 and slot 2 land at
            // 40 + 12 + 2 = 54.
            const size_t at = set * count * 4 + vertex * 4 + k;
            const float weight = data.weights[at];
            // Zero, negative and NaN weights are skipped.
            if (!(weight > 0.0f))
                continue;
            // Joints the skin lacks are dropped and only reported through bad_joint, so the
            // remaining weights still sum to one after renormalising.
            if (data.joints[at] >= joint_count)
            {
                bad_joint = true;
                continue;
            }
            mesh.influences.push_back({data.joints[at], weight});
            total += weight;
        }
    // Kept weights are divided by their sum, so 0.5 and 0.25 become about 0.667 and 0.333.
    if (mesh.influences.size() == first)
        mesh.influences.push_back({0, 1.0f});
    else
        for (size_t i = first; i < mesh.influences.size(); ++i)
            mesh.influences[i].weight /= total;
}

// Boxes of each binding's vertices in the bound bone's space.
void build_boxes(Model_mesh& mesh)
{
    for (Bone_binding& binding : mesh.bindings)
    {
        // Starting from inverted extremes means a binding that no vertex touches keeps these
        // values and its has_box is never set.
        binding.box_min = Vector3(FLT_MAX, FLT_MAX, FLT_MAX);
        binding.box_max = Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    }
    auto extend = [&](Bone_binding& binding, const Model_vertex& v) {
        // Each vertex is carried into the bone's space by the binding's inverse bind matrix; only
        // x, y and z of the result are used.
        const Vector4 p = vector_transform(Vector3(v.position[0], v.position[1], v.position[2]), binding.inverse_bind);
        binding.box_min = Vector3(std::min(binding.box_min.x, p.x), std::min(binding.box_min.y, p.y),
                                  std::min(binding.box_min.z, p.z));
        binding.box_max = Vector3(std::max(binding.box_max.x, p.x), std::max(binding.box_max.y, p.y),
                                  std::max(binding.box_max.z, p.z));
        binding.has_box = true;
    };
    for (size_t v = 0; v < mesh.vertices.size(); ++v)
    {
        // A rigid mesh has one binding that every vertex extends. A skinned vertex extends each
        // binding among its influences, found in the range influence_start[v] to influence_start[v
        // + 1].
        if (mesh.rigid)
            extend(mesh.bindings[0], mesh.vertices[v]);
        else
            for (uint32_t i = mesh.influence_start[v]; i < mesh.influence_start[v + 1]; ++i)
                extend(mesh.bindings[mesh.influences[i].binding], mesh.vertices[v]);
    }
}

bool read_skin_bindings(const tinygltf::Model& model, int skin_index, const std::vector<int>& bone_of_node,
                        std::vector<Bone_binding>& bindings, std::string& error)
{
    const tinygltf::Skin& skin = model.skins[skin_index];
    std::vector<float> inverse_binds;
    // Without inverse bind matrices each binding keeps its default inverse_bind; surplus matrices
    // beyond the joint count are ignored.
    if (skin.inverseBindMatrices >= 0)
    {
        if (!read_floats(model, skin.inverseBindMatrices, 16, inverse_binds, error))
            return false;
        if (inverse_binds.size() < skin.joints.size() * 16)
        {
            error = "skin " + std::to_string(skin_index) + " has fewer inverse bind matrices than joints";
            return false;
        }
    }
    bindings.clear();
    for (size_t j = 0; j < skin.joints.size(); ++j)
    {
        const int node = skin.joints[j];
        // Every joint must be a node that read_skeleton turned into a bone; a joint outside the
        // scene fails the read.
        if (node < 0 || node >= static_cast<int>(bone_of_node.size()) || bone_of_node[node] < 0)
        {
            error = "a joint of skin " + std::to_string(skin_index) + " is not a node of the scene";
            return false;
        }
        Bone_binding binding;
        binding.bone = bone_of_node[node];
        if (!inverse_binds.empty())
        {
            double m[16];
            for (int k = 0; k < 16; ++k)
                m[k] = inverse_binds[j * 16 + k];
            binding.inverse_bind = to_model_matrix(m);
        }
        bindings.push_back(binding);
    }
    return true;
}

// One mesh record per triangle primitive of a mesh node.
bool read_node_meshes(const tinygltf::Model& model, int node_index, const std::vector<int>& bone_of_node,
                      Model_file& file, std::string& error)
{
    const tinygltf::Node& node = model.nodes[node_index];
    // Only the upper bound is checked here; read_meshes calls this only for nodes whose mesh index
    // is not negative.
    if (node.mesh >= static_cast<int>(model.meshes.size()))
    {
        error = "node " + std::to_string(node_index) + " names a mesh that does not exist";
        return false;
    }
    // A skin index out of range makes the node's meshes rigid rather than failing.
    const bool has_skin = node.skin >= 0 && node.skin < static_cast<int>(model.skins.size());
    std::vector<Bone_binding> skin_bindings;
    if (has_skin && !read_skin_bindings(model, node.skin, bone_of_node, skin_bindings, error))
        return false;
    const tinygltf::Mesh& source = model.meshes[node.mesh];
    for (size_t p = 0; p < source.primitives.size(); ++p)
    {
        const tinygltf::Primitive& primitive = source.primitives[p];
        // Records are named after the mesh, else the node, with "#p" added when the mesh has
        // several primitives, as in "body#1".
        const std::string name = (source.name.empty() ? node_name(model, node_index) : source.name) +
                                 (source.primitives.size() > 1 ? "#" + std::to_string(p) : std::string());
        Primitive_data data;
        if (!read_primitive(model, primitive, has_skin, data, error))
            return false;
        const size_t count = data.positions.size() / 3;
        std::vector<uint32_t> indices;
        // Records the stored index size; without an index accessor the primitive is drawn in
        // vertex order and 4 bytes is recorded.
        int index_bytes = 4;
        if (primitive.indices >= 0)
        {
            if (!read_uints(model, primitive.indices, 1, indices, error))
                return false;
            index_bytes = tinygltf::GetComponentSizeInBytes(
                static_cast<uint32_t>(model.accessors[primitive.indices].componentType));
        }
        else
            for (uint32_t i = 0; i < count; ++i)
                indices.push_back(i);
        std::vector<uint32_t> triangles;
        if (!triangle_list(primitive.mode, indices, triangles))
            continue;
        // Checked after unrolling, so only indices that reach a triangle are tested.
        if (std::any_of(triangles.begin(), triangles.end(), [&](uint32_t i) { return i >= count; }))
        {
            error = "mesh \"" + name + "\" has an index beyond its vertices";
            return false;
        }
        if (triangles.empty())
            continue;

        // Without normals every triangle gets its own vertices and its face
        // normal.
        const bool flat = data.normals.empty();
        std::vector<uint32_t> source_vertex;
        if (flat)
        {
            // Each triangle corner becomes its own vertex: source_vertex maps new vertex i to the
            // original one, and the indices become 0, 1, 2 and so on.
            source_vertex = triangles;
            for (size_t i = 0; i < triangles.size(); ++i)
                triangles[i] = static_cast<uint32_t>(i);
        }
        else
            for (uint32_t i = 0; i < count; ++i)
                source_vertex.push_back(i);
        // The limit applies after splitting, so a flat primitive of 30000 triangles needs 90000
        // vertices and is skipped.
        if (source_vertex.size() > k_max_vertices)
        {
            LOG_WARN(k_module, "mesh \"%s\" has %zu vertices, more than 16-bit indices reach: it is left out",
                     name.c_str(), source_vertex.size());
            continue;
        }

        Model_mesh mesh;
        mesh.name = name;
        mesh.file_index_bytes = index_bytes;
        // A skin without any JOINTS/WEIGHTS pair in this primitive leaves the mesh rigid, bound to
        // the node's own bone.
        const bool skinned = has_skin && data.influence_sets > 0;
        mesh.rigid = !skinned;
        if (skinned)
        {
            mesh.bindings = skin_bindings;
            // influence_start gains one entry per vertex after this leading zero, so vertex v's
            // influences run from influence_start[v] to influence_start[v + 1].
            mesh.influence_start.push_back(0);
        }
        else
        {
            Bone_binding binding;
            binding.bone = bone_of_node[node_index];
            mesh.bindings.push_back(binding);
        }
        bool bad_joint = false;
        mesh.vertices.resize(source_vertex.size());
        for (size_t v = 0; v < source_vertex.size(); ++v)
        {
            const uint32_t s = source_vertex[v];
            Model_vertex& out = mesh.vertices[v];
            const Vector3 position =
                to_model_point(data.positions[s * 3], data.positions[s * 3 + 1], data.positions[s * 3 + 2]);
            out.position[0] = position.x, out.position[1] = position.y, out.position[2] = position.z;
            Vector3 normal;
            if (flat)
            {
                // Flat vertices come three per triangle, so v / 3 * 3 is the first corner of v's
                // triangle. The face normal is taken from the file's positions and then converted
                // as a direction.
                const size_t first = (v / 3) * 3;
                auto corner = [&](size_t k) {
                    const uint32_t c = source_vertex[first + k];
                    return Vector3(data.positions[c * 3], data.positions[c * 3 + 1], data.positions[c * 3 + 2]);
                };
                const Vector3 n = vector_normalize(vector_cross_product(corner(1) - corner(0), corner(2) - corner(0)));
                normal = to_model_direction(n.x, n.y, n.z);
            }
            else
                normal = vector_normalize(
                    to_model_direction(data.normals[s * 3], data.normals[s * 3 + 1], data.normals[s * 3 + 2]));
            out.normal[0] = normal.x, out.normal[1] = normal.y, out.normal[2] = normal.z;
            // Without TEXCOORD_0 the uv is zero.
            out.uv[0] = data.uvs.empty() ? 0.0f : data.uvs[s * 2];
            out.uv[1] = data.uvs.empty() ? 0.0f : data.uvs[s * 2 + 1];
            if (skinned)
            {
                add_influences(data, s, skin_bindings.size(), mesh, bad_joint);
                mesh.influence_start.push_back(static_cast<uint32_t>(mesh.influences.size()));
            }
        }
        if (bad_joint)
            LOG_WARN(k_module, "mesh \"%s\" names joints its skin lacks: those weights are left out", name.c_str());
        // Front faces are wound clockwise, like all of the engine's geometry.
        for (size_t t = 0; t + 2 < triangles.size(); t += 3)
            std::swap(triangles[t + 1], triangles[t + 2]);
        mesh.indices = std::move(triangles);
        // One group spans all of the mesh's triangles with the primitive's material.
        mesh.groups.push_back({primitive.material, 0, mesh.get_triangle_count()});
        // Must follow the vertex loop, since the boxes read the finished vertices and influence
        // ranges.
        build_boxes(mesh);
        file.meshes.push_back(std::move(mesh));
    }
    return true;
}

} // namespace

bool read_meshes(const tinygltf::Model& model, const std::vector<int>& bone_of_node, Model_file& file,
                 std::string& error)
{
    // Mesh nodes in bone order, so records follow the skeleton.
    std::vector<int> node_of_bone(file.skeleton.bones.size(), -1);
    // Inverts bone_of_node; bones that no node maps to stay -1.
    for (size_t node = 0; node < bone_of_node.size(); ++node)
        if (bone_of_node[node] >= 0)
            node_of_bone[bone_of_node[node]] = static_cast<int>(node);
    for (int node : node_of_bone)
        if (node >= 0 && model.nodes[node].mesh >= 0 && !read_node_meshes(model, node, bone_of_node, file, error))
            return false;
    return true;
}

} // namespace gltf_reading
