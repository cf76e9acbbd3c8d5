#pragma once

#include "core/string_utils.h"
#include "math/math_types.h"
#include "models/model_skeleton.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Anim_tree;
class Model_file;
struct Granny_mesh;
struct Track_mask;

// One animated 3D model placed in the current scene: a character, a prop or
// a creature. It takes its model file from the animation manager, builds
// device buffers and materials for each mesh, owns the animation tree that
// poses its skeleton, and keeps a placement (row-vector 4 x 4: rows 0-2 the
// scaled axes, row 3 the position) standing on the scene's height map. It
// draws itself with its meshes' effects ("standard" unless the file names
// another), skinning deformable meshes on the processor once per update,
// and answers bone, box and ray questions.
class Granny_object
{
public:
    Granny_object();
    virtual void render();
    virtual ~Granny_object();
    // Advances the animation tree (root motion moves the placement).
    virtual void update(float elapsed);

    // Refused (logged, false) for an unreadable file, a file without a mesh,
    // or an object that has a model already.
    bool load_granny_file(const std::string& resource_id);

    Matrix get_transform() const { return m_transform; }
    void get_transform(Matrix& transform) const { transform = m_transform; }
    void set_transform(const Matrix& transform);
    float get_x() const { return m_transform._41; }
    float get_y() const { return m_transform._42; }
    // Puts the object at (x, y) on the current scene's height map (ground 0
    // without one), raised by the z offset and the model z.
    void set_position(float x, float y);
    void set_z_offset(float z_offset);
    float get_z_offset() const { return m_z_offset; }
    void set_z_absolute(float z) { m_transform._43 = z, mark_changed(); }
    float get_z_absolute() const { return m_transform._43; }
    float get_model_z() const { return m_model_z; }
    // Faces the angle (radians from the x axis towards y).
    void set_direction(float angle);
    float get_direction() const;
    void rotate(float duration, float direction, float delay = 0.0f);
    // Refused (logged, false) for a scale of 0 or below.
    bool set_scale(float scale);
    float get_scale() const { return m_scale; }

    int get_bone_index(const std::string& name) const;
    // The bone's world matrix of the current pose; refused (logged, false)
    // for an index outside the skeleton.
    bool get_bone_transform(int index, Matrix& transform);
    const Model_skeleton* get_skeleton() const { return get_model_skeleton(); }
    // Null when the model has no mask of that name.
    Track_mask* get_track_mask(const std::string& name) const;
    Stringvec list_track_masks() const;
    Anim_tree* get_animation_tree() const { return m_animation_tree.get(); }

    void set_visible(bool visible) { m_visible = visible; }
    bool get_visible() const { return m_visible; }
    void set_enable_shadow(bool enable) { m_shadow_enabled = enable; }
    bool get_enable_shadow() const { return m_shadow_enabled; }
    void set_block_routing(bool block) { m_block_routing = block; }
    bool get_block_routing() const { return m_block_routing; }

    // A new, empty animation tree; model, meshes and masks stay.
    void reset();
    std::string get_resource_id() const { return m_resource_id; }
    // Extends the box the caller set up by the current pose's bone boxes.
    void get_bounding_box(Vector3& min, Vector3& max);

    // Engine side.
    // Whether the segment from `origin` along `direction` meets the visible
    // model's triangles (meshes rejected by their boxes first).
    bool ray_test(const Vector3& origin, const Vector3& direction);
    const Model_skeleton* get_model_skeleton() const;
    const Model_file* get_model_file() const;
    // Set by update, cleared by render.
    bool is_pose_changed() const { return m_pose_changed; }
    // How many times deformable meshes were skinned (tests, benchmarks).
    uint64_t get_skin_count() const { return m_skin_count; }
    // The placement after root motion: kept as given, z included.
    void move_by_animation(const Matrix& transform);
    // Every object made in this process gets its own serial number, so that
    // a holder of a pointer (a particle emitter bound to a bone) can tell
    // whether that object still exists.
    uint64_t get_serial() const { return m_serial; }
    static bool is_live(const Granny_object* object, uint64_t serial);
    Local_pose& local_pose() { return m_local_pose; }
    std::vector<Matrix>& world_pose() { return m_world_pose; }

protected:
    // After the model is loaded and after `reset`: where derived objects
    // look up what they need of the model.
    virtual void on_model_loaded() {}

private:
    void mark_changed();
    void place_on_ground();
    // The mesh's world-space vertices for the current pose, skinned when the
    // pose changed since they last were.
    void skin_mesh(Granny_mesh& record);
    void load_meshes(const Model_file& file);
    void collect_track_masks(const Model_skeleton& skeleton);

    std::vector<std::unique_ptr<Granny_mesh>> m_meshes;
    std::string m_resource_id;
    // The model file, shared with the cache and kept alive with the object:
    // the meshes point into it.
    std::shared_ptr<const Model_file> m_file;
    Local_pose m_local_pose;
    std::vector<Matrix> m_world_pose;
    std::unique_ptr<Anim_tree> m_animation_tree;
    Matrix m_transform;
    float m_model_z = 0.0f;
    float m_z_offset = 0.0f;
    float m_scale = 1.0f;
    bool m_visible = true;
    bool m_shadow_enabled = true;
    bool m_pose_changed = true;
    bool m_block_routing = true;
    std::map<std::string, std::unique_ptr<Track_mask>> m_track_masks;
    // Counts pose changes: skinned vertices remember the count they are for.
    uint64_t m_pose_serial = 1;
    uint64_t m_skin_count = 0;
    std::vector<Matrix> m_composites;
    uint64_t m_serial = 0;
};
