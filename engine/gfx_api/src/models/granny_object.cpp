/*
 * Implements the placed, animated model object. Loading takes a model file from the animation
 * manager and builds mesh records, the rest pose, track masks from bone extras and a fresh
 * animation tree, then calls on_model_loaded. Every change of placement or pose goes through
 * mark_changed, which bumps a pose serial; skinned vertices are compared against that serial, so a
 * mesh is skinned at most once per pose. Bone, box and ray queries sample the tree first so the
 * world pose is current. A process-wide registry of live objects and their serials lets holders of
 * raw pointers check whether an object still exists.
 */
#include "models/granny_object.h"

#include "animation/anim_tree.h"
#include "animation/track_mask.h"
#include "core/assertion.h"
#include "core/log.h"
#include "hub/game_hub.h"
#include "maps/heightmap.h"
#include "models/animation.h"
#include "models/granny_mesh.h"
#include "models/mesh_deformer.h"
#include "models/model_file.h"
#include "scene/adventure_scene.h"
#include "scene/scene_manager.h"

#include <cfloat>
#include <cmath>
#include <map>
#include <mutex>

namespace {

const char* const k_module = "model";
// collect_track_masks compares bone extras names against this prefix and strips its 9 characters.
const char* const k_mask_prefix = "TrackMask";

// The height of the current scene's current height map at (x, y); 0 without
// one.
float ground_height(float x, float y)
{
    // The ground counts as height 0 when the hub is not initialised, when the current scene is not
    // an adventure scene, or when that scene has no height map.
    if (!Game_hub::is_initialized())
        return 0.0f;
    Scene_manager* manager = Game_hub::get_instance()->get_scene_manager();
    auto* scene = manager ? dynamic_cast<Adventure_scene*>(manager->get_current_scene()) : nullptr;
    const Heightmap* map = scene ? scene->get_current_height_map() : nullptr;
    return map ? map->get_height(x, y) : 0.0f;
}

} // namespace

namespace {

// Guards both the registry and g_next_serial; the constructor, the destructor and is_live each
// hold it for their whole access.
std::mutex g_live_mutex;
std::map<const Granny_object*, uint64_t>& live_objects()
{
    // A function-local static, so the map exists before any object's constructor uses it, whatever
    // order static objects are made in.
    static std::map<const Granny_object*, uint64_t> objects;
    return objects;
}
// Starts at 1, so a serial of 0 is never stored for a live object.
uint64_t g_next_serial = 1;

} // namespace

Granny_object::Granny_object()
{
    std::lock_guard<std::mutex> lock(g_live_mutex);
    // The serial is taken and the registry entry is made under one lock.
    m_serial = g_next_serial++;
    live_objects()[this] = m_serial;
}

Granny_object::~Granny_object()
{
    {
        // The entry is removed first, so is_live already answers false while the tree and meshes
        // are torn down.
        std::lock_guard<std::mutex> lock(g_live_mutex);
        live_objects().erase(this);
    }
    m_animation_tree.reset();
    m_meshes.clear();
}

bool Granny_object::is_live(const Granny_object* object, uint64_t serial)
{
    std::lock_guard<std::mutex> lock(g_live_mutex);
    const auto found = live_objects().find(object);
    // The serial must match as well. A new object made at a freed object's address gets a new
    // serial, so a stale pointer kept with its old serial is not taken for live.
    return found != live_objects().end() && found->second == serial;
}

bool Granny_object::load_granny_file(const std::string& resource_id)
{
    // A second load is refused, because an object with a tree already has a model.
    if (!DATA_CHECK(!m_animation_tree))
        return false;
    Animation_manager* manager = Animation_manager::get_instance();
    Animation* animation = manager ? manager->get_animation(resource_id) : nullptr;
    if (!animation || !animation->get_file())
        return false;
    const Model_file& file = *animation->get_file();
    const int m_model_index = file.meshes.empty() ? -1 : 0;
    if (!DATA_CHECK(m_model_index != -1))
        return false;
    // m_resource_id is set before load_meshes, which derives the texture folder from it. m_file
    // keeps the file alive because the mesh records point into it.
    m_resource_id = resource_id;
    m_file = animation->get_shared_file();
    m_model_z = 0.0f;
    load_meshes(file);
    m_local_pose = file.skeleton.rest_pose();
    collect_track_masks(file.skeleton);
    // on_model_loaded runs last, once the meshes, pose, masks and tree all exist.
    m_animation_tree = std::make_unique<Anim_tree>(this);
    m_pose_changed = true;
    ++m_pose_serial;
    on_model_loaded();
    LOG_INFO(k_module, "loaded %s: %zu meshes, %d bones", resource_id.c_str(), file.meshes.size(),
             file.skeleton.get_bone_count());
    return true;
}

void Granny_object::collect_track_masks(const Model_skeleton& skeleton)
{
    const int bones = skeleton.get_bone_count();
    for (const Model_bone& bone : skeleton.bones)
        for (const Extended_member& member : bone.extras.get_members())
        {
            // Only REAL members whose names start with the prefix count, and the mask takes the
            // rest of the name: "TrackMaskUpper" gives the mask "Upper". A name already built from
            // an earlier bone is skipped.
            if (member.type != Extended_member::REAL || member.name.compare(0, 9, k_mask_prefix) != 0)
                continue;
            const std::string name = member.name.substr(9);
            if (m_track_masks.count(name))
                continue;
            // Bones without the member take their parent's weight.
            auto mask = std::make_unique<Track_mask>();
            // Every bone starts at 0, so a root without the member weighs 0.
            mask->weights.assign(bones, 0.0f);
            // Example: root 0 has no member and gets 0; spine 1 has 1.0 and gets 1; arm 2, a child
            // of 1 without the member, copies 1. A parent's weight is only filled in already when
            // the parent has a lower index.
            for (int i = 0; i < bones; ++i)
            {
                const Extended_member* own = skeleton.bones[i].extras.find_member(member.name);
                // Only the member's first real is used.
                if (own && own->type == Extended_member::REAL && !own->reals.empty())
                    mask->weights[i] = own->reals[0];
                else if (skeleton.bones[i].parent >= 0)
                    mask->weights[i] = mask->weights[skeleton.bones[i].parent];
            }
            m_track_masks[name] = std::move(mask);
        }
}

const Model_skeleton* Granny_object::get_model_skeleton() const
{
    return m_file ? &m_file->skeleton : nullptr;
}

const Model_file* Granny_object::get_model_file() const
{
    return m_file.get();
}

void Granny_object::mark_changed()
{
    // Deformed vertices are in world space: a move needs them skinned anew.
    m_pose_changed = true;
    // The serial bump makes every mesh's skinned vertices stale; the tree is marked pose-dirty as
    // well.
    ++m_pose_serial;
    if (m_animation_tree)
        m_animation_tree->mark_pose_dirty();
}

void Granny_object::update(float elapsed)
{
    if (m_animation_tree)
        m_animation_tree->update(elapsed);
    // Every update counts as a pose change, even without a tree, so the next render or ray test
    // skins deformable meshes again.
    m_pose_changed = true;
    ++m_pose_serial;
}

void Granny_object::set_transform(const Matrix& transform)
{
    // The placement is taken as given: unlike set_position, this does no grounding.
    m_transform = transform;
    mark_changed();
}

void Granny_object::move_by_animation(const Matrix& transform)
{
    m_transform = transform;
    mark_changed();
}

void Granny_object::place_on_ground()
{
    // Only z changes, to ground + z offset + model z; for example ground 120, offset 10 and model
    // z 0 give 130.
    m_transform._43 = ground_height(m_transform._41, m_transform._42) + m_z_offset + m_model_z;
}

void Granny_object::set_position(float x, float y)
{
    m_transform._41 = x;
    m_transform._42 = y;
    place_on_ground();
    mark_changed();
}

void Granny_object::set_z_offset(float z_offset)
{
    m_z_offset = z_offset;
    place_on_ground();
    mark_changed();
}

void Granny_object::set_direction(float angle)
{
    // Rows 0 and 1 are built from the cosine and sine of the angle times the current scale, and
    // row 2 becomes (0, 0, s); the position row is untouched. Angle 0 with scale 2 gives row 0 (2,
    // 0, 0) and row 1 (0, -2, 0).
    const float s = m_scale;
    const float c = std::cos(angle), n = std::sin(angle);
    m_transform._11 = s * c, m_transform._12 = s * n, m_transform._13 = 0.0f;
    m_transform._21 = s * n, m_transform._22 = -s * c, m_transform._23 = 0.0f;
    m_transform._31 = 0.0f, m_transform._32 = 0.0f, m_transform._33 = s;
    mark_changed();
}

float Granny_object::get_direction() const
{
    // Reads the angle back from row 0's x and y, which set_direction wrote as scale times (cos,
    // sin).
    return get_dir(0.0f, 0.0f, m_transform._11, m_transform._12);
}

void Granny_object::rotate(float duration, float direction, float delay)
{
    if (m_animation_tree)
        m_animation_tree->rotate(duration, direction, delay);
}

bool Granny_object::set_scale(float scale)
{
    if (!DATA_CHECK(scale > 0.0f))
        return false;
    m_scale = scale;
    // Each axis row is rescaled to length `scale` and keeps its direction, so (2, 0, 0) with scale
    // 3 becomes (3, 0, 0). A zero row becomes its own axis times scale.
    for (int row = 0; row < 3; ++row)
    {
        Vector3 axis(m_transform.at(row, 0), m_transform.at(row, 1), m_transform.at(row, 2));
        const float length = vector_length(axis);
        if (length > 0.0f)
            axis = axis * (scale / length);
        else
            axis = Vector3(row == 0 ? scale : 0.0f, row == 1 ? scale : 0.0f, row == 2 ? scale : 0.0f);
        m_transform.at(row, 0) = axis.x, m_transform.at(row, 1) = axis.y, m_transform.at(row, 2) = axis.z;
    }
    // Model z is cleared, but z itself is not recomputed here.
    m_model_z = 0.0f;
    mark_changed();
    return true;
}

int Granny_object::get_bone_index(const std::string& name) const
{
    const Model_skeleton* skeleton = get_model_skeleton();
    return skeleton ? skeleton->find_bone(name) : -1;
}

bool Granny_object::get_bone_transform(int index, Matrix& transform)
{
    const Model_skeleton* skeleton = get_model_skeleton();
    // A skeleton exists only after a load, and both load and reset make a tree, so the tree is not
    // null below.
    if (!DATA_CHECK(skeleton && index >= 0 && index < skeleton->get_bone_count()))
        return false;
    // Sampling first makes the world pose match the current animation.
    m_animation_tree->sample();
    transform = m_world_pose[index];
    return true;
}

Track_mask* Granny_object::get_track_mask(const std::string& name) const
{
    const auto found = m_track_masks.find(name);
    return found == m_track_masks.end() ? nullptr : found->second.get();
}

Stringvec Granny_object::list_track_masks() const
{
    Stringvec names;
    // Names come out in the map's sorted order.
    for (const auto& entry : m_track_masks)
        names.push_back(entry.first);
    return names;
}

void Granny_object::reset()
{
    if (!get_model_skeleton())
        return;
    // The old tree is replaced, then mark_changed and on_model_loaded run just as at load.
    m_animation_tree = std::make_unique<Anim_tree>(this);
    mark_changed();
    on_model_loaded();
}

void Granny_object::get_bounding_box(Vector3& min, Vector3& max)
{
    // Without a tree the caller's box is left as it was.
    if (!m_animation_tree)
        return;
    m_animation_tree->sample();
    for (const std::unique_ptr<Granny_mesh>& mesh : m_meshes)
        extend_mesh_box(*mesh->mesh, m_world_pose, min, max);
}

bool Granny_object::ray_test(const Vector3& origin, const Vector3& direction)
{
    // Invisible or unloaded objects never report a hit.
    if (!m_visible || !m_animation_tree)
        return false;
    m_animation_tree->sample();
    for (const std::unique_ptr<Granny_mesh>& record : m_meshes)
    {
        // The box starts inverted, so the first extension sets it.
        Vector3 min(FLT_MAX, FLT_MAX, FLT_MAX), max(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        extend_mesh_box(*record->mesh, m_world_pose, min, max);
        if (!ray_meets_box(origin, direction, min, max))
            continue;
        // Only meshes whose box the ray meets get skinned. The skinned vertices are reused while
        // the pose serial is unchanged, and render then only uploads them.
        skin_mesh(*record);
        const std::vector<Model_vertex>& vertices = record->deformed;
        const std::vector<uint32_t>& indices = record->mesh->indices;
        auto corner = [&](uint32_t i) {
            return Vector3(vertices[i].position[0], vertices[i].position[1], vertices[i].position[2]);
        };
        // Indices are read three at a time; a trailing incomplete triple is ignored, and the first
        // triangle hit ends the test.
        for (size_t t = 0; t + 2 < indices.size(); t += 3)
        {
            float at;
            if (ray_intersects_triangle_at(origin, direction, corner(indices[t]), corner(indices[t + 1]),
                                           corner(indices[t + 2]), at))
                return true;
        }
    }
    return false;
}
