#pragma once

#include "math/math_types.h"
#include "models/animation_clip.h"
#include "models/extended_data.h"
#include "models/model_skeleton.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A vertex as the renderer takes it: position, normal, texture coordinate
// (32 bytes).
struct Model_vertex
{
    float position[3];
    float normal[3];
    float uv[2];
};

// A bone a mesh is bound to: the matrix from the mesh's bind space into the
// bone's space and the box of the mesh's vertices there.
struct Bone_binding
{
    int bone = -1;
    Matrix inverse_bind;
    Vector3 box_min;
    Vector3 box_max;
    bool has_box = false;
};

struct Bone_influence
{
    uint32_t binding;
    float weight;
};

struct Triangle_group
{
    // Index into the file's materials; -1 for none.
    int material = -1;
    int first_triangle = 0;
    int triangle_count = 0;
};

// One drawn piece of a model: a triangle primitive of a mesh node, in model
// space with front faces wound clockwise. A rigid mesh follows its one bound
// bone; a deformable one is skinned by its bindings.
struct Model_mesh
{
    std::string name;
    std::vector<Model_vertex> vertices;
    std::vector<uint32_t> indices;
    // Bytes per index in the file (2 or 4; 4 also for generated indices).
    int file_index_bytes = 4;
    std::vector<Triangle_group> groups;
    std::vector<Bone_binding> bindings;
    bool rigid = true;
    // Deformable meshes: the influences of vertex v are
    // influences[influence_start[v]] up to influences[influence_start[v + 1]].
    std::vector<uint32_t> influence_start;
    std::vector<Bone_influence> influences;

    int get_triangle_count() const { return static_cast<int>(indices.size() / 3); }
};

struct Model_image
{
    std::string uri;
    std::string name;
    std::string mime_type;
    Extended_data extras;
    // The picture file's bytes as stored (PNG, JPEG...); empty when missing.
    std::vector<uint8_t> encoded;
};

struct Model_material
{
    std::string name;
    Extended_data extras;
    // Whether the material names any texture, and the image of the first
    // one (base colour first, then the other maps), -1 without.
    bool has_map = false;
    int first_map_image = -1;
    int base_colour_image = -1;
    float base_colour_factor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// What the content checks ask of a file beyond what the engine draws.
struct Model_file_summary
{
    int mesh_node_count = 0;
    int mesh_count = 0;
    int skin_count = 0;
    // Per mesh of the file: the material of each triangle primitive.
    std::vector<std::vector<int>> mesh_triangle_materials;
    bool channel_on_unnamed_node = false;
};

// A model file read into the runtime's own structures: the skeleton (every
// node of the default scene, depth first), the meshes, materials, images and
// clips. Model space is centimetres with x forward, y left and z up.
class Model_file
{
public:
    // Reads the resource; external buffers and images are resources beside
    // it. Null with `error` set when the file cannot be read.
    static std::unique_ptr<Model_file> read_resource(const std::string& resource_id, std::string& error);
    // The same from bytes in memory, with external files resolved by
    // `read_external` (a name relative to the file's folder; false when it
    // cannot be read).
    using External_reader = bool (*)(const std::string& name, std::vector<uint8_t>& data, void* user_data);
    static std::unique_ptr<Model_file> read_memory(const void* data, size_t size, External_reader read_external,
                                                   void* user_data, std::string& error);
    // A file on disk, its external files beside it.
    static std::unique_ptr<Model_file> read_path(const std::string& path, std::string& error);

    Model_skeleton skeleton;
    std::vector<Model_mesh> meshes;
    std::vector<Model_material> materials;
    std::vector<Model_image> images;
    std::vector<Animation_clip> clips;
    // Joints of the skins the meshes use, counted once.
    int joint_count = 0;
    Model_file_summary summary;

    // The clip of that name, or -1.
    int find_clip(const std::string& name) const;
    // The name a material's first map gives for its picture: its extended
    // data's "File Name", else its uri, else its name; empty without one.
    std::string get_first_map_file_name(int material) const;
};
