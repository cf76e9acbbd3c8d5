/*
 * Reads a glTF or GLB model from memory into a Model_file through tinygltf. read_memory installs
 * callbacks so pictures stay encoded, external files are fetched only through the caller's
 * External_reader under a checked relative name, and nothing is written. After parsing,
 * read_skeleton runs first because the bone_of_node map it fills feeds every later step. It is
 * followed by find_root_motion_bone, read_materials_and_images, summarise, read_meshes and
 * read_clips. read_path wraps this for a file on disk and resolves external files beside it.
 */
#include "models/gltf/gltf_reading.h"
#include "models/model_file.h"

#include "core/log.h"

#include <fstream>
#include <iterator>

using namespace gltf_reading;

namespace {

// Passed as the callbacks' user data so read_external reaches the caller's reader; it lives on
// read_memory's stack only for the load.
struct External_context
{
    Model_file::External_reader read;
    void* user_data;
};

// Picture bytes are kept as stored and decoded only when a material uses
// them: a damaged picture then costs its material, not the model.
bool keep_encoded_image(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                        const unsigned char* bytes, int size, void*)
{
    // A negative size yields no bytes.
    image->image.assign(bytes, bytes + std::max(size, 0));
    image->as_is = true;
    return true;
}

// The value of a hexadecimal digit, or -1 for any other character.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A uri's name with its %XX escapes decoded; empty when it could leave the
// model's folder (absolute, a scheme, a ".." segment) or is malformed.
std::string safe_relative_name(const std::string& uri)
{
    std::string name;
    for (size_t i = 0; i < uri.size(); ++i)
    {
        // An escape decodes only when two hex digits follow, so "%zz" stays as typed. Decoding
        // comes before the checks, so "%2e%2e/a" is checked as "../a" and refused.
        if (uri[i] == '%' && i + 2 < uri.size() && hex_digit(uri[i + 1]) >= 0 && hex_digit(uri[i + 2]) >= 0)
        {
            name += static_cast<char>(hex_digit(uri[i + 1]) * 16 + hex_digit(uri[i + 2]));
            i += 2;
        }
        else
            name += uri[i];
    }
    // A backslash or colon anywhere is refused, which also rules out drive letters and schemes
    // such as "http:".
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos || name.find(':') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return std::string();
    size_t start = 0;
    // Visits every slash-separated segment, including a trailing empty one. A segment equal to
    // ".." refuses the name, as in "a/../b", while "..." or "a..b" pass.
    while (start <= name.size())
    {
        const size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0)
            return std::string();
        start = end + 1;
    }
    return name;
}

// Reports every file as present so tinygltf always asks read_external, which decides.
bool any_file_exists(const std::string&, void*)
{
    return true;
}

// Leaves the uri as written for read_external to decode and check.
std::string unchanged_path(const std::string& path, void*)
{
    return path;
}

bool read_external(std::vector<unsigned char>* out, std::string* error, const std::string& uri, void* user_data)
{
    const External_context* context = static_cast<External_context*>(user_data);
    const std::string name = safe_relative_name(uri);
    std::vector<uint8_t> data;
    // Fails when the name was refused, no reader was given, or the reader fails. The message is
    // appended ending in a newline, and read_memory trims trailing newlines.
    if (name.empty() || !context->read || !context->read(name, data, context->user_data))
    {
        if (error)
            *error += "cannot read \"" + uri + "\" beside the model\n";
        return false;
    }
    out->assign(data.begin(), data.end());
    return true;
}

// Any attempt to write fails.
bool refuse_write(std::string* error, const std::string&, const std::vector<unsigned char>&, void*)
{
    if (error)
        *error += "model files are never written\n";
    return false;
}

std::string folder_of(const std::string& path)
{
    // Either slash kind counts: "a/b/m.gltf" gives "a/b". A bare "m.gltf" gives an empty folder,
    // and read_file_beside then uses names unchanged.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool read_disk_file(const std::string& path, std::vector<uint8_t>& data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // Reads the whole stream; reaching its end is not a failure, only a bad stream is.
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// user_data must point to the folder string from read_path.
bool read_file_beside(const std::string& name, std::vector<uint8_t>& data, void* user_data)
{
    const std::string& folder = *static_cast<const std::string*>(user_data);
    return read_disk_file(folder.empty() ? name : folder + "/" + name, data);
}

Bone_transform node_rest(const tinygltf::Node& node)
{
    // A full 16-value matrix wins and is decomposed. Otherwise each of translation, rotation and
    // scale is taken only when it has the right count, and missing parts keep Bone_transform's
    // defaults.
    if (node.matrix.size() == 16)
        return decompose_matrix(to_model_matrix(node.matrix.data()));
    Bone_transform t;
    if (node.translation.size() == 3)
        t.translation = to_model_point(node.translation[0], node.translation[1], node.translation[2]);
    if (node.rotation.size() == 4)
        t.rotation = to_model_rotation(node.rotation[0], node.rotation[1], node.rotation[2], node.rotation[3]);
    if (node.scale.size() == 3)
        t.scale = to_model_scale(node.scale[0], node.scale[1], node.scale[2]);
    return t;
}

// The nodes of the default scene (else scene 0, else every root), depth
// first, as bones; `bone_of_node` maps node indices to bones.
bool read_skeleton(const tinygltf::Model& model, Model_file& file, std::vector<int>& bone_of_node, std::string& error)
{
    const int node_count = static_cast<int>(model.nodes.size());
    bone_of_node.assign(node_count, -1);
    std::vector<int> roots;
    // A default scene the file lacks counts as none given.
    const int scene_count = static_cast<int>(model.scenes.size());
    // For example, two scenes and a defaultScene of 5 pick scene 0.
    const int scene = model.defaultScene >= 0 && model.defaultScene < scene_count ? model.defaultScene
                                                                                  : (scene_count ? 0 : -1);
    if (scene >= 0)
        roots = model.scenes[scene].nodes;
    else
    {
        // With no scenes, the roots are the nodes that no node names as a child.
        std::vector<bool> is_child(node_count, false);
        for (const tinygltf::Node& node : model.nodes)
            for (int child : node.children)
                if (child >= 0 && child < node_count)
                    is_child[child] = true;
        for (int i = 0; i < node_count; ++i)
            if (!is_child[i])
                roots.push_back(i);
    }

    struct Pending
    {
        int node;
        int parent_bone;
    };
    std::vector<Pending> stack;
    // Roots and children are pushed in reverse so they pop in file order, giving a depth-first
    // preorder in which a parent's bone always precedes its children's. For example, roots {3, 5}
    // make node 3 bone 0, and its subtree follows before node 5.
    for (auto root = roots.rbegin(); root != roots.rend(); ++root)
        stack.push_back({*root, -1});
    while (!stack.empty())
    {
        const Pending next = stack.back();
        stack.pop_back();
        if (next.node < 0 || next.node >= node_count)
        {
            error = "a scene or node names node " + std::to_string(next.node) + ", which does not exist";
            return false;
        }
        // A node shared by two parents, or reached through a cycle, is rejected; nodes outside the
        // chosen scene keep -1 and get no bone.
        if (bone_of_node[next.node] >= 0)
        {
            error = "node " + std::to_string(next.node) + " is reached twice in the scene";
            return false;
        }
        const tinygltf::Node& node = model.nodes[next.node];
        Model_bone bone;
        bone.name = node_name(model, next.node);
        bone.parent = next.parent_bone;
        bone.rest = node_rest(node);
        bone.extras = read_extras(node.extras);
        bone_of_node[next.node] = static_cast<int>(file.skeleton.bones.size());
        file.skeleton.bones.push_back(std::move(bone));
        for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
            stack.push_back({*child, bone_of_node[next.node]});
    }
    return true;
}

void find_root_motion_bone(const tinygltf::Model& model, const std::vector<int>& bone_of_node, Model_file& file)
{
    Model_skeleton& skeleton = file.skeleton;
    // joint_count sums the joints of each distinct skin used by a mesh node in the scene. The skin
    // searched is that of the lowest-indexed such node, else skin 0 when any skin exists.
    int skin = -1;
    std::vector<bool> skin_counted(model.skins.size(), false);
    for (size_t node = 0; node < model.nodes.size(); ++node)
    {
        const int s = model.nodes[node].skin;
        if (bone_of_node[node] < 0 || model.nodes[node].mesh < 0 || s < 0 || s >= static_cast<int>(model.skins.size()))
            continue;
        if (skin < 0)
            skin = s;
        if (!skin_counted[s])
        {
            skin_counted[s] = true;
            file.joint_count += static_cast<int>(model.skins[s].joints.size());
        }
    }
    if (skin < 0 && !model.skins.empty())
        skin = 0;
    if (skin < 0)
        return;
    std::vector<bool> is_joint(skeleton.bones.size(), false);
    for (int joint : model.skins[skin].joints)
        if (joint >= 0 && joint < static_cast<int>(bone_of_node.size()) && bone_of_node[joint] >= 0)
            is_joint[bone_of_node[joint]] = true;
    // The root-motion bone is the first joint, in the skin's order, whose parent bone is absent or
    // is not a joint of that skin.
    for (int joint : model.skins[skin].joints)
    {
        if (joint < 0 || joint >= static_cast<int>(bone_of_node.size()) || bone_of_node[joint] < 0)
            continue;
        const int bone = bone_of_node[joint];
        const int parent = skeleton.bones[bone].parent;
        if (parent < 0 || !is_joint[parent])
        {
            skeleton.root_motion_bone = bone;
            break;
        }
    }
    if (skeleton.root_motion_bone < 0)
        return;
    const int parent = skeleton.bones[skeleton.root_motion_bone].parent;
    if (parent < 0)
        return;
    // The parent's rest world matrix is built from the rest pose. With _41, _42 and _43 cleared,
    // it and its inverse are stored only when matrix_invert_h succeeds; otherwise both fields keep
    // their earlier values.
    std::vector<Matrix> world;
    skeleton.build_world_pose(skeleton.rest_pose(), Matrix(), world);
    Matrix linear = world[parent];
    linear._41 = linear._42 = linear._43 = 0.0f;
    Matrix inverse;
    if (matrix_invert_h(linear, inverse))
    {
        skeleton.root_parent_rest = linear;
        skeleton.root_parent_rest_inverse = inverse;
    }
}

void read_materials_and_images(const tinygltf::Model& model, Model_file& file)
{
    // A texture's image index, or -1 when the texture index is out of range; the image index
    // itself may still be out of range and is checked below.
    auto image_of_texture = [&](int texture) {
        return texture >= 0 && texture < static_cast<int>(model.textures.size()) ? model.textures[texture].source : -1;
    };
    for (const tinygltf::Material& source : model.materials)
    {
        Model_material material;
        material.name = source.name;
        material.extras = read_extras(source.extras);
        const tinygltf::PbrMetallicRoughness& pbr = source.pbrMetallicRoughness;
        for (size_t i = 0; i < 4 && i < pbr.baseColorFactor.size(); ++i)
            material.base_colour_factor[i] = static_cast<float>(pbr.baseColorFactor[i]);
        material.base_colour_image = image_of_texture(pbr.baseColorTexture.index);
        // first_map_image comes from the first texture present in this order: base colour,
        // metallic-roughness, normal, occlusion, emissive. has_map is set even when that texture
        // resolves to no image.
        const int maps[] = {pbr.baseColorTexture.index, pbr.metallicRoughnessTexture.index,
                            source.normalTexture.index, source.occlusionTexture.index, source.emissiveTexture.index};
        for (int texture : maps)
            if (texture >= 0)
            {
                material.has_map = true;
                material.first_map_image = image_of_texture(texture);
                break;
            }
        // Image indices past the image list become -1, so a later test for a negative index is
        // enough before indexing images.
        const int image_count = static_cast<int>(model.images.size());
        if (material.first_map_image >= image_count)
            material.first_map_image = -1;
        if (material.base_colour_image >= image_count)
            material.base_colour_image = -1;
        file.materials.push_back(std::move(material));
    }
    for (const tinygltf::Image& source : model.images)
    {
        Model_image image;
        image.uri = source.uri;
        image.name = source.name;
        image.mime_type = source.mimeType;
        image.extras = read_extras(source.extras);
        // encoded holds the bytes keep_encoded_image stored, undecoded.
        image.encoded.assign(source.image.begin(), source.image.end());
        file.images.push_back(std::move(image));
    }
}

void summarise(const tinygltf::Model& model, const std::vector<int>& bone_of_node, Model_file& file)
{
    Model_file_summary& summary = file.summary;
    // Counts only the mesh nodes that became bones.
    for (size_t node = 0; node < model.nodes.size(); ++node)
        if (bone_of_node[node] >= 0 && model.nodes[node].mesh >= 0)
            ++summary.mesh_node_count;
    summary.mesh_count = static_cast<int>(model.meshes.size());
    summary.skin_count = static_cast<int>(model.skins.size());
    for (const tinygltf::Mesh& mesh : model.meshes)
    {
        std::vector<int> materials;
        // Lists each mesh's triangle-primitive materials, using the same modes that triangle_list
        // accepts.
        for (const tinygltf::Primitive& primitive : mesh.primitives)
            if (primitive.mode == TINYGLTF_MODE_TRIANGLES || primitive.mode == TINYGLTF_MODE_TRIANGLE_STRIP ||
                primitive.mode == TINYGLTF_MODE_TRIANGLE_FAN || primitive.mode < 0)
                materials.push_back(primitive.material);
        summary.mesh_triangle_materials.push_back(std::move(materials));
    }
    // Flags any animation channel aimed at an existing node whose name is empty.
    for (const tinygltf::Animation& animation : model.animations)
        for (const tinygltf::AnimationChannel& channel : animation.channels)
            if (channel.target_node >= 0 && channel.target_node < static_cast<int>(model.nodes.size()) &&
                model.nodes[channel.target_node].name.empty())
                summary.channel_on_unnamed_node = true;
}

} // namespace

std::unique_ptr<Model_file> Model_file::read_memory(const void* data, size_t size, External_reader read_external_file,
                                                    void* user_data, std::string& error)
{
    error.clear();
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // Null data, empty data and sizes above 0x7FFFFFFF are refused before the size is narrowed to
    // unsigned int below.
    if (!bytes || size == 0 || size > 0x7FFFFFFFu)
    {
        error = "the file is empty or too large";
        return nullptr;
    }
    External_context context{read_external_file, user_data};
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(keep_encoded_image, nullptr);
    loader.SetFsCallbacks(tinygltf::FsCallbacks{any_file_exists, unchanged_path, read_external, refuse_write, &context});
    tinygltf::Model model;
    std::string parse_error, warning;
    // Binary files are recognised by the four-byte "glTF" magic; anything else is parsed as JSON
    // text. The empty base directory leaves every external lookup to the callbacks.
    const bool binary = size >= 4 && std::equal(bytes, bytes + 4, "glTF");
    const bool parsed = binary ? loader.LoadBinaryFromMemory(&model, &parse_error, &warning, bytes,
                                                             static_cast<unsigned int>(size), "")
                               : loader.LoadASCIIFromString(&model, &parse_error, &warning,
                                                            reinterpret_cast<const char*>(bytes),
                                                            static_cast<unsigned int>(size), "");
    if (!parsed)
    {
        error = parse_error.empty() ? "not a glTF 2.0 file" : parse_error;
        // Trailing newlines left by the parser are trimmed.
        while (!error.empty() && error.back() == '\n')
            error.pop_back();
        return nullptr;
    }

    // What the reader found odd but could read (a missing picture, say).
    while (!warning.empty() && warning.back() == '\n')
        warning.pop_back();
    if (!warning.empty())
        LOG_WARN("model", "%s", warning.c_str());

    auto file = std::make_unique<Model_file>();
    std::vector<int> bone_of_node;
    // Order matters: read_skeleton fills bone_of_node and the bones that every later step indexes,
    // and read_meshes relies on the skeleton's bone count. Any failure discards the partly built
    // file.
    if (!read_skeleton(model, *file, bone_of_node, error))
        return nullptr;
    find_root_motion_bone(model, bone_of_node, *file);
    read_materials_and_images(model, *file);
    summarise(model, bone_of_node, *file);
    if (!read_meshes(model, bone_of_node, *file, error) || !read_clips(model, *file, error))
        return nullptr;
    return file;
}

std::unique_ptr<Model_file> Model_file::read_path(const std::string& path, std::string& error)
{
    std::vector<uint8_t> data;
    if (!read_disk_file(path, data))
    {
        error = "cannot read the file";
        return nullptr;
    }
    // folder outlives the read_memory call, so read_file_beside can use it as its user data.
    std::string folder = folder_of(path);
    return read_memory(data.data(), data.size(), read_file_beside, &folder, error);
}

int Model_file::find_clip(const std::string& name) const
{
    // Linear search returning the first clip with the name, or -1.
    for (size_t i = 0; i < clips.size(); ++i)
        if (clips[i].name == name)
            return static_cast<int>(i);
    return -1;
}

std::string Model_file::get_first_map_file_name(int material) const
{
    if (material < 0 || material >= static_cast<int>(materials.size()))
        return std::string();
    const int image = materials[material].first_map_image;
    if (image < 0)
        return std::string();
    const Model_image& picture = images[image];
    // A "File Name" string in the picture's extras wins. Otherwise a uri that is not an embedded
    // "data:" uri is used, else the image's name.
    const Extended_member* member = picture.extras.find_member("File Name");
    if (member && member->type == Extended_member::STRING)
        return member->text;
    return !picture.uri.empty() && picture.uri.compare(0, 5, "data:") != 0 ? picture.uri : picture.name;
}
