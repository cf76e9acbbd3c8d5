#pragma once

// Small glTF files made for the model tests: nodes, skins, box meshes,
// clips and materials written through tinygltf, all data in one embedded
// buffer. Coordinates are glTF's (metres, y up, z forward).

#include <tiny_gltf.h>

#include <array>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace model_test {

class Gltf_builder
{
public:
    Gltf_builder()
    {
        m_model.asset.version = "2.0";
        m_model.buffers.emplace_back();
        m_model.scenes.emplace_back();
        m_model.defaultScene = 0;
    }

    // A node under `parent` (-1: a root of the scene). The writer leaves out
    // a node with nothing at all in it: give an unnamed one a translation.
    int add_node(const std::string& name, int parent = -1, std::array<double, 3> translation = {0, 0, 0},
                 const tinygltf::Value::Object& extras = {})
    {
        tinygltf::Node node;
        node.name = name;
        if (translation != std::array<double, 3>{0, 0, 0})
            node.translation.assign(translation.begin(), translation.end());
        if (!extras.empty())
            node.extras = tinygltf::Value(extras);
        const int index = static_cast<int>(m_model.nodes.size());
        m_model.nodes.push_back(node);
        m_parent.push_back(parent);
        if (parent < 0)
            m_model.scenes[0].nodes.push_back(index);
        else
            m_model.nodes[parent].children.push_back(index);
        return index;
    }

    void set_rotation(int node, std::array<double, 4> rotation)
    {
        m_model.nodes[node].rotation.assign(rotation.begin(), rotation.end());
    }

    int add_floats(const std::vector<float>& values, int type)
    {
        return add_accessor(values.data(), values.size() * 4, TINYGLTF_COMPONENT_TYPE_FLOAT, type,
                            values.size() / tinygltf::GetNumComponentsInType(type));
    }

    int add_indices(const std::vector<uint32_t>& values)
    {
        return add_accessor(values.data(), values.size() * 4, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                            TINYGLTF_TYPE_SCALAR, values.size());
    }

    int add_joints(const std::vector<uint16_t>& values)
    {
        return add_accessor(values.data(), values.size() * 2, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                            TINYGLTF_TYPE_VEC4, values.size() / 4);
    }

    // A skin over the joints; inverse bind matrices undo each joint's rest
    // translation (rest rotations are the identity in these files).
    int add_skin(const std::vector<int>& joints)
    {
        std::vector<float> inverse_binds;
        for (int joint : joints)
        {
            double t[3] = {0, 0, 0};
            for (int n = joint; n >= 0; n = m_parent[n])
                for (size_t k = 0; k < m_model.nodes[n].translation.size(); ++k)
                    t[k] += m_model.nodes[n].translation[k];
            const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, float(-t[0]), float(-t[1]), float(-t[2]), 1};
            inverse_binds.insert(inverse_binds.end(), m, m + 16);
        }
        tinygltf::Skin skin;
        skin.joints = joints;
        skin.inverseBindMatrices = add_floats(inverse_binds, TINYGLTF_TYPE_MAT4);
        m_model.skins.push_back(skin);
        return static_cast<int>(m_model.skins.size()) - 1;
    }

    // Boxes (24 vertices with normals each), one per centre, each bound to
    // the joint of the same position in `joints` (no joints: a rigid mesh).
    // Returns the mesh index; the node gets it (and the skin, if any).
    int add_boxes(int node, const std::vector<std::array<float, 3>>& centres, float half, int material = -1,
                  int skin = -1, const std::vector<uint16_t>& joints = {})
    {
        std::vector<float> positions, normals, uvs, weights;
        std::vector<uint16_t> joint_values;
        std::vector<uint32_t> indices;
        for (size_t b = 0; b < centres.size(); ++b)
            for (int axis = 0; axis < 3; ++axis)
                for (int sign = -1; sign <= 1; sign += 2)
                {
                    // A face: outward normal along +-axis; corners counter-
                    // clockwise seen from outside.
                    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                    const uint32_t first = static_cast<uint32_t>(positions.size() / 3);
                    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
                    for (const auto& c : corners)
                    {
                        float p[3];
                        p[axis] = sign * half;
                        p[u] = c[0] * half * sign;
                        p[v] = c[1] * half;
                        for (int k = 0; k < 3; ++k)
                        {
                            positions.push_back(centres[b][k] + p[k]);
                            normals.push_back(k == axis ? float(sign) : 0.0f);
                        }
                        uvs.push_back((c[0] + 1) / 2);
                        uvs.push_back((c[1] + 1) / 2);
                        if (!joints.empty())
                        {
                            joint_values.insert(joint_values.end(), {joints[b], 0, 0, 0});
                            weights.insert(weights.end(), {1, 0, 0, 0});
                        }
                    }
                    indices.insert(indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
                }
        tinygltf::Primitive primitive;
        primitive.mode = TINYGLTF_MODE_TRIANGLES;
        primitive.material = material;
        primitive.attributes["POSITION"] = add_floats(positions, TINYGLTF_TYPE_VEC3);
        primitive.attributes["NORMAL"] = add_floats(normals, TINYGLTF_TYPE_VEC3);
        primitive.attributes["TEXCOORD_0"] = add_floats(uvs, TINYGLTF_TYPE_VEC2);
        if (!joints.empty())
        {
            primitive.attributes["JOINTS_0"] = add_joints(joint_values);
            primitive.attributes["WEIGHTS_0"] = add_floats(weights, TINYGLTF_TYPE_VEC4);
        }
        primitive.indices = add_indices(indices);
        tinygltf::Mesh mesh;
        mesh.primitives.push_back(primitive);
        m_model.meshes.push_back(mesh);
        const int index = static_cast<int>(m_model.meshes.size()) - 1;
        m_model.nodes[node].mesh = index;
        if (skin >= 0)
            m_model.nodes[node].skin = skin;
        return index;
    }

    struct Channel
    {
        int node;
        std::string path; // "translation", "rotation", "scale"
        std::vector<float> times;
        std::vector<float> values;
        std::string interpolation = "LINEAR";
    };

    void add_clip(const std::string& name, const std::vector<Channel>& channels)
    {
        tinygltf::Animation animation;
        animation.name = name;
        for (const Channel& c : channels)
        {
            tinygltf::AnimationSampler sampler;
            sampler.input = add_floats(c.times, TINYGLTF_TYPE_SCALAR);
            sampler.output = add_floats(c.values, c.path == "rotation" ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3);
            sampler.interpolation = c.interpolation;
            animation.samplers.push_back(sampler);
            tinygltf::AnimationChannel channel;
            channel.sampler = static_cast<int>(animation.samplers.size()) - 1;
            channel.target_node = c.node;
            channel.target_path = c.path;
            animation.channels.push_back(channel);
        }
        m_model.animations.push_back(animation);
    }

    // A material with extended data and, when `image_uri` or `image_name`
    // is given, a base-colour texture of such an image.
    int add_material(const std::string& name, const tinygltf::Value::Object& extras,
                     const std::string& image_uri = "", const std::string& image_name = "",
                     const tinygltf::Value::Object& image_extras = {})
    {
        tinygltf::Material material;
        material.name = name;
        if (!extras.empty())
            material.extras = tinygltf::Value(extras);
        if (!image_uri.empty() || !image_name.empty() || !image_extras.empty())
        {
            tinygltf::Image image;
            image.uri = image_uri;
            image.name = image_name;
            if (!image_extras.empty())
                image.extras = tinygltf::Value(image_extras);
            m_model.images.push_back(image);
            tinygltf::Texture texture;
            texture.source = static_cast<int>(m_model.images.size()) - 1;
            m_model.textures.push_back(texture);
            material.pbrMetallicRoughness.baseColorTexture.index = static_cast<int>(m_model.textures.size()) - 1;
        }
        m_model.materials.push_back(material);
        return static_cast<int>(m_model.materials.size()) - 1;
    }

    tinygltf::Model& model() { return m_model; }

    std::string json()
    {
        if (m_bytes.empty())
            m_model.buffers.clear();
        else
            m_model.buffers[0].data = m_bytes;
        tinygltf::TinyGLTF writer;
        std::ostringstream out;
        writer.WriteGltfSceneToStream(&m_model, out, false, false);
        return out.str();
    }

private:
    int add_accessor(const void* data, size_t bytes, int component_type, int type, size_t count)
    {
        while (m_bytes.size() % 4)
            m_bytes.push_back(0);
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = m_bytes.size();
        view.byteLength = bytes;
        const unsigned char* p = static_cast<const unsigned char*>(data);
        m_bytes.insert(m_bytes.end(), p, p + bytes);
        m_model.bufferViews.push_back(view);
        tinygltf::Accessor accessor;
        accessor.bufferView = static_cast<int>(m_model.bufferViews.size()) - 1;
        accessor.componentType = component_type;
        accessor.type = type;
        accessor.count = count;
        m_model.accessors.push_back(accessor);
        return static_cast<int>(m_model.accessors.size()) - 1;
    }

    tinygltf::Model m_model;
    std::vector<int> m_parent;
    std::vector<unsigned char> m_bytes;
};

// The walker the tree tests pose: an armature node over the root joint
// "Bip01" (which carries the travel), with "Spine", "Head" (mask "Head"),
// "Eye" (masks "Head" and "Eyes"; its third axis looks forward), "Gaze" (its
// second axis forward) and "Leg"; a skinned body of two boxes
// (one on Bip01, one on Head) and a rigid "Lamp" box. Clips: "walk" (Bip01
// 1 m forward per second, 1 s), "jog" (1 m per 0.5 s), "nod" (Head turned
// 90 degrees about x over 2 s), "still" (one key: length 0), "lift" (Leg
// up 0.1 m over 1 s).
inline std::string walker_model()
{
    Gltf_builder b;
    const int armature = b.add_node("Armature");
    const int bip = b.add_node("Bip01", armature);
    const int spine = b.add_node("Spine", bip, {0, 0.5, 0});
    const int head = b.add_node("Head", spine, {0, 0.3, 0}, {{"TrackMaskHead", tinygltf::Value(1.0)}});
    const int eye = b.add_node("Eye", head, {0, 0.1, 0.05},
                               {{"TrackMaskEyes", tinygltf::Value(1.0)}, {"TrackMaskHead", tinygltf::Value(0.5)}});
    const int leg = b.add_node("Leg", bip, {0, -0.2, 0});
    // The eye looks along its third axis, the gaze bone along its second:
    // both forward (model x) at rest.
    const float quarter = 0.70710678f;
    b.set_rotation(eye, {quarter, 0, 0, quarter});
    b.set_rotation(b.add_node("Gaze", head), {0, -quarter, 0, quarter});
    const int body = b.add_node("Body");
    const int lamp = b.add_node("Lamp", armature, {0.5, 0, 0});
    const int skin = b.add_skin({bip, spine, head, eye, leg});
    b.add_boxes(body, {{0, 0, 0}, {0, 0.8, 0}}, 0.1f, -1, skin, {0, 2});
    b.add_boxes(lamp, {{0, 0, 0}}, 0.05f);
    const float half_turn = quarter;
    b.add_clip("walk", {{bip, "translation", {0, 1}, {0, 0, 0, 0, 0, 1}}});
    b.add_clip("jog", {{bip, "translation", {0, 0.5f}, {0, 0, 0, 0, 0, 1}}});
    b.add_clip("nod", {{head, "rotation", {0, 2}, {0, 0, 0, 1, half_turn, 0, 0, half_turn}}});
    b.add_clip("still", {{head, "rotation", {0}, {half_turn, 0, 0, half_turn}}});
    b.add_clip("lift", {{leg, "translation", {0, 1}, {0, -0.2f, 0, 0, -0.1f, 0}}});
    return b.json();
}

} // namespace model_test
