/*
 * Builds each mesh's device record and draws the object. Loading registers the 32-byte vertex
 * layout, builds a material per triangle group, fills 16-bit index buffers and uploads rigid
 * meshes once. Deformable meshes are skinned on the processor by skin_mesh and uploaded by render
 * only when the pose serial has moved. render then draws group by group through each material's
 * effect, and places a rigid mesh by putting its bone's matrix in front of the effect's object
 * matrix.
 */
#include "models/granny_object.h"

#include "animation/anim_tree.h"
#include "core/assertion.h"
#include "device/render_context.h"
#include "effects/effect.h"
#include "hub/game_hub.h"
#include "models/granny_mesh.h"
#include "models/mesh_deformer.h"

#include <cstring>

namespace {

const char* const k_vertex_type = "granny_object";
constexpr int k_vertex_stride = static_cast<int>(sizeof(Model_vertex));
// Position, normal and texture coordinate at offsets 0, 12 and 24 (float3, float3, float2) fill
// exactly 32 bytes; the stride and the memcpy uploads rely on this size.
static_assert(sizeof(Model_vertex) == 32, "the model vertex layout is 32 bytes");

Render_context* render_context()
{
    return Game_hub::is_initialized() ? Game_hub::get_instance()->get_render_context() : nullptr;
}

Vertex_type model_vertex_type(Render_context* context)
{
    // The layout is registered once per context under one name and looked up after that.
    if (!context->has_vertex_type(k_vertex_type))
    {
        const Vertex_element elements[] = {
            {0, 0, Render_context::VET_FLOAT3, Render_context::VEA_POSITION, 0},
            {0, 12, Render_context::VET_FLOAT3, Render_context::VEA_NORMAL, 0},
            {0, 24, Render_context::VET_FLOAT2, Render_context::VEA_TEXCOORD, 0},
        };
        context->register_vertex_type(k_vertex_type, elements, 3);
    }
    return context->get_vertex_type(k_vertex_type);
}

void upload(Vertex_buffer* buffer, const Model_vertex* vertices, size_t count)
{
    // When the lock fails nothing is copied, and the buffer keeps its old contents.
    if (void* target = buffer->lock())
    {
        std::memcpy(target, vertices, count * sizeof(Model_vertex));
        buffer->unlock();
    }
}

// The index of a parameter of the effect, without logging its absence.
int find_parameter(Effect* effect, const char* name)
{
    // Scans indices 0 through last inclusive and returns -1 when no parameter has the name.
    const int last = effect->get_last_parameter_index();
    for (int i = 0; i <= last; ++i)
        if (effect->get_parameter_name(i) == name)
            return i;
    return -1;
}

} // namespace

void Granny_object::load_meshes(const Model_file& file)
{
    Render_context* context = render_context();
    m_meshes.clear();
    // Without a context, records are still made but get no buffers or materials, so boxes and ray
    // tests still work.
    if (context)
        model_vertex_type(context);
    const std::string folder = model_folder(m_resource_id);
    for (const Model_mesh& mesh : file.meshes)
    {
        auto record = std::make_unique<Granny_mesh>();
        // The record points into the file that m_file keeps alive.
        record->mesh = &mesh;
        if (context)
        {
            for (const Triangle_group& group : mesh.groups)
                record->materials.push_back(build_material(context, file, group.material, folder));
            // The buffer holds two bytes per index, and each index is narrowed to 16 bits as it is
            // written.
            record->index_buffer.reset(context->create_index_buffer(mesh.indices.size() * 2));
            if (uint16_t* indices = record->index_buffer ? static_cast<uint16_t*>(record->index_buffer->lock()) : nullptr)
            {
                for (size_t i = 0; i < mesh.indices.size(); ++i)
                    indices[i] = static_cast<uint16_t>(mesh.indices[i]);
                record->index_buffer->unlock();
            }
            // The buffer is sized for every vertex; for deformable meshes render fills it later.
            record->vertex_buffer.reset(context->create_vertex_buffer(mesh.vertices.size() * sizeof(Model_vertex)));
            // Rigid meshes are uploaded once; their bone places them.
            if (mesh.rigid && record->vertex_buffer)
                upload(record->vertex_buffer.get(), mesh.vertices.data(), mesh.vertices.size());
        }
        m_meshes.push_back(std::move(record));
    }
}

void Granny_object::skin_mesh(Granny_mesh& record)
{
    // The serial check means repeated calls for one pose cost nothing.
    if (record.deformed_serial == m_pose_serial)
        return;
    const Model_mesh& mesh = *record.mesh;
    record.deformed.resize(mesh.vertices.size());
    // The mesh's composites come from the world pose, and the vertices are deformed through them
    // into the record.
    compute_composites(mesh, m_world_pose, m_composites);
    deform_vertices(mesh, m_composites, record.deformed.data());
    record.deformed_serial = m_pose_serial;
    // Only deformable meshes add to the skin count.
    if (!mesh.rigid)
        ++m_skin_count;
}

void Granny_object::render()
{
    if (!m_visible)
        return;
    if (!DATA_CHECK(m_animation_tree))
        return;
    Render_context* context = render_context();
    if (!context)
        return;
    // Sampling first makes the world pose current before any skinning or placing.
    m_animation_tree->sample();

    const Vertex_type type = model_vertex_type(context);
    for (const std::unique_ptr<Granny_mesh>& record : m_meshes)
    {
        const Model_mesh& mesh = *record->mesh;
        // Records whose buffer creation failed are skipped.
        if (!record->vertex_buffer || !record->index_buffer)
            continue;
        // Skinned once per pose, whichever of drawing, shadows or picking
        // asks first.
        if (!mesh.rigid && record->uploaded_serial != m_pose_serial)
        {
            // If a ray test already skinned this pose, skin_mesh returns at once and only the
            // upload happens.
            skin_mesh(*record);
            upload(record->vertex_buffer.get(), record->deformed.data(), record->deformed.size());
            record->uploaded_serial = m_pose_serial;
        }
        Matrix placement;
        if (mesh.rigid)
        {
            compute_composites(mesh, m_world_pose, m_composites);
            // A rigid mesh is placed by its first composite, or by a default Matrix when there is
            // none.
            placement = m_composites.empty() ? Matrix() : m_composites[0];
        }
        context->set_stream_source(0, record->vertex_buffer.get(), 0, k_vertex_stride);
        context->set_vertex_type(type);
        // Groups beyond the material list are not drawn.
        for (size_t g = 0; g < mesh.groups.size() && g < record->materials.size(); ++g)
        {
            const Triangle_group& group = mesh.groups[g];
            Model_material_entry& material = record->materials[g];
            Effect* effect = material.get_effect(context);
            if (!effect || group.triangle_count <= 0)
                continue;
            material.apply();
            // A rigid mesh is placed through the effect's object matrix: its
            // bone's matrix in front of the current value, restored after.
            const int object_matrix = mesh.rigid ? find_parameter(effect, "g_object_to_world_matrix") : -1;
            Matrix previous;
            if (object_matrix >= 0)
            {
                effect->get_matrix(object_matrix, &previous._11);
                // Row vectors: vertices go through the bone's placement first, then through the
                // effect's previous object-to-world matrix.
                const Matrix placed = matrix_multiply(placement, previous);
                effect->set_matrix(object_matrix, &placed._11);
            }
            const int passes = effect->begin();
            for (int pass = 0; pass < passes; ++pass)
            {
                effect->begin_pass(pass);
                // The start index is three per triangle, so first_triangle 10 with count 4 draws
                // indices 30 through 41.
                context->draw_indexed(record->index_buffer.get(), static_cast<size_t>(group.first_triangle) * 3,
                                      mesh.vertices.size(), Render_context::DPT_TRIANGLELIST,
                                      static_cast<size_t>(group.triangle_count));
                effect->end_pass();
            }
            effect->end();
            // The matrix is restored so later draws with this effect see the value it had before.
            if (object_matrix >= 0)
                effect->set_matrix(object_matrix, &previous._11);
        }
    }
    // Cleared only after a full draw; the early returns leave it set.
    m_pose_changed = false;
}
