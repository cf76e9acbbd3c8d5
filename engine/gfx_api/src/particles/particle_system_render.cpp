// Drawing a particle system: the per-render-context records, the template
// buffers, and the batches.

#include "particles/particle_system.h"

#include "core/assertion.h"
#include "core/log.h"
#include "device/render_context.h"
#include "effects/effect_parameter.h"
#include "particles/particle_templates.h"

#include <algorithm>
#include <cstring>

namespace {

// Vertex layout offsets 0, 8, 20 and 28 tile the 32-byte stride: position (x, y), normal (nx, ny,
// nz), texcoord 0 (u, v), then texcoord 1 holding the template vertex's instance slot. This
// matches the field order of Particle_vertex.
const char* const k_module = "particle_system";
const char* const k_vertex_type = "particle_system";
constexpr int k_stride = 32;
// Template vertices are addressed by 16-bit indices.
constexpr int k_most_instances = 16384;

// Registers the layout once per context; later calls find the name already there and return early.
void register_vertex_type(Render_context* context)
{
    if (context->has_vertex_type(k_vertex_type))
        return;
    const Vertex_element elements[] = {
        {0, 0, Render_context::VET_FLOAT2, Render_context::VEA_POSITION, 0},
        {0, 8, Render_context::VET_FLOAT3, Render_context::VEA_NORMAL, 0},
        {0, 20, Render_context::VET_FLOAT2, Render_context::VEA_TEXCOORD, 0},
        {0, 28, Render_context::VET_FLOAT1, Render_context::VEA_TEXCOORD, 1},
    };
    context->register_vertex_type(k_vertex_type, elements, 4);
}

} // namespace

// Forwards a context reset to the system; events whose target is not a Render_context are ignored.
void Particle_system_context_listener::handle_event(Event& event)
{
    if (auto* context = dynamic_cast<Render_context*>(event.get_target()))
        m_system->on_context_reset(context);
}

// The flag is set even when it was already set, so each flag logs its expression at most once
// until it is cleared.
void Particle_system::report_once(bool& reported, const char* expression)
{
    if (!reported)
        LOG_CRITICAL("assert", "Assertion failed! (%s).", expression);
    reported = true;
}

// The batch size is the smaller element count of the two instance arrays, capped at
// k_most_instances. For example, 256 and 200 elements give 200. If either parameter is missing the
// size is 0, and can_build_buffers then refuses every record.
bool Particle_system::set_effect(Effect* effect)
{
    if (!DATA_CHECK(effect))
        return false;
    m_effect = effect;
    m_effect_parameter = std::make_unique<Effect_parameter>(effect);
    const int position = effect->get_parameter_index("g_instance_position");
    const int tangent = effect->get_parameter_index("g_instance_tangent");
    m_instances_per_batch = position >= 0 && tangent >= 0
                                ? std::min({effect->get_parameter_elements(position),
                                            effect->get_parameter_elements(tangent), k_most_instances})
                                : 0;
    // A new effect may report its own trail or no-effect problems again.
    m_reported_no_effect = m_reported_trail = false;
    // Existing records need the new effect's handles and templates sized for the new batch size.
    for (Context_vars& vars : m_context_vars)
        take_handles(vars);
    rebuild_buffers();
    return true;
}

Effect_parameter* Particle_system::get_effect_parameter()
{
    if (!m_effect_parameter)
        REFUSE("assert", "Assertion failed! (%s).", "m_effect");
    return m_effect_parameter.get();
}

// The effect is recorded even when no handles are taken; render compares it with m_effect before
// drawing.
void Particle_system::take_handles(Context_vars& vars)
{
    vars.effect = m_effect;
    if (!m_effect || m_instances_per_batch == 0)
        return;
    vars.position = m_effect->get_parameter_handle("g_instance_position");
    vars.tangent = m_effect->get_parameter_handle("g_instance_tangent");
}

// Only handles are refreshed on a reset, not buffers. A context with no live record is reported
// rather than given one.
void Particle_system::on_context_reset(Render_context* render_context)
{
    for (Context_vars& vars : m_context_vars)
        if (vars.context == render_context && Render_context::is_live(vars.context, vars.serial))
        {
            take_handles(vars);
            return;
        }
    LOG_CRITICAL("assert", "Assertion failed! (%s).", "context_var");
}

// Finds or lazily creates the record for a context. A new record registers the reset listener, the
// vertex type, the handles and the buffers, in that order.
Particle_system::Context_vars* Particle_system::context_vars(Render_context* context)
{
    // Records of contexts that have gone (another may live at the same
    // address now) are dropped without touching them.
    m_context_vars.erase(std::remove_if(m_context_vars.begin(), m_context_vars.end(),
                                        [](const Context_vars& vars) {
                                            return !Render_context::is_live(vars.context, vars.serial);
                                        }),
                         m_context_vars.end());
    for (Context_vars& vars : m_context_vars)
        if (vars.context == context)
            return &vars;

    // No record is made without an effect, so the next call tries again.
    if (!m_effect)
    {
        report_once(m_reported_no_effect, "m_effect");
        return nullptr;
    }
    context->add_event_listener("context_reset", m_listener.get());
    m_context_vars.emplace_back();
    Context_vars& vars = m_context_vars.back();
    vars.context = context;
    vars.serial = context->get_serial();
    register_vertex_type(context);
    vars.vertex_type = context->get_vertex_type(k_vertex_type);
    take_handles(vars);
    build_buffers(vars);
    return &vars;
}

// Trails round the batch down to whole trails. With 200 slots and 7 points that is 28 trails, or
// 196 slots. Fewer than 2 points gives 0.
int Particle_system::instances_per_batch() const
{
    if (m_particle_type != PARTICLE_TRAIL)
        return m_instances_per_batch;
    return m_trail_points >= 2 ? m_instances_per_batch / m_trail_points * m_trail_points : 0;
}

bool Particle_system::can_build_buffers()
{
    if (m_particle_type == PARTICLE_OBJECT)
    {
        report_once(m_reported_object, "m_particle_type != PARTICLE_OBJECT");
        return false;
    }
    if (m_particle_type == PARTICLE_TRAIL)
    {
        if (m_random_texcoord)
        {
            report_once(m_reported_trail, "!m_random_texcoord");
            return false;
        }
        // A trail must fit inside one batch, or no template could hold it.
        if (m_trail_points < 2 || m_trail_points > m_instances_per_batch)
        {
            report_once(m_reported_trail, "m_trail_points >= 2 && m_trail_points <= instances_per_batch");
            return false;
        }
    }
    return m_instances_per_batch > 0;
}

// The record is emptied first, so any early return leaves instances at 0 and render skips drawing.
void Particle_system::build_buffers(Context_vars& vars)
{
    vars.vertices.reset();
    vars.indices.reset();
    vars.instances = 0;
    if (!can_build_buffers())
        return;
    // A small system needs no more template instances than it has slots.
    const int instances = std::min(instances_per_batch(), m_particles.capacity());
    if (instances == 0)
        return;
    const Particle_template geometry =
        m_particle_type == PARTICLE_TRAIL ? build_trail_template(instances / m_trail_points, m_trail_points)
                                          : build_quad_template(instances, m_random_texcoord);
    vars.vertices.reset(vars.context->create_vertex_buffer(geometry.vertices.size() * sizeof(Particle_vertex)));
    vars.indices.reset(vars.context->create_index_buffer(geometry.indices.size() * sizeof(uint16_t)));
    // On a failed allocation instances stays 0, and the next render tries the build again.
    if (!vars.vertices || !vars.indices)
        return;
    std::memcpy(vars.vertices->lock(), geometry.vertices.data(), geometry.vertices.size() * sizeof(Particle_vertex));
    vars.vertices->unlock();
    std::memcpy(vars.indices->lock(), geometry.indices.data(), geometry.indices.size() * sizeof(uint16_t));
    vars.indices->unlock();
    // Set only after both buffers are filled; render relies on it to decide whether to rebuild.
    vars.instances = instances;
}

// Dead contexts are skipped; context_vars drops them later.
void Particle_system::rebuild_buffers()
{
    for (Context_vars& vars : m_context_vars)
        if (Render_context::is_live(vars.context, vars.serial))
            build_buffers(vars);
}

void Particle_system::render(Render_context* render_context)
{
    if (!render_context || m_particles.capacity() == 0)
        return;
    Context_vars* vars = context_vars(render_context);
    if (!vars)
        return;
    // Rebuilds when the template is smaller than the system now needs, after capacity grew or a
    // build failed. A shrunk capacity keeps the larger template, since draw passes its own counts.
    if (vars->instances < std::min(instances_per_batch(), m_particles.capacity()))
        build_buffers(*vars);
    // A record whose handles were taken from another effect is not drawn.
    if (vars->instances == 0 || !vars->vertices || !vars->indices || vars->effect != m_effect)
        return;
    draw(*vars);
}

// Every slot is drawn, free ones included, batch by batch. Each batch copies up to per_batch slots
// into the instance arrays and draws that many template instances in every pass.
void Particle_system::draw(Context_vars& vars)
{
    using A = Particle_arrays;
    Render_context* context = vars.context;
    Effect* effect = vars.effect;
    m_effect_parameter->apply();
    context->set_stream_source(0, vars.vertices.get(), 0, k_stride);
    context->set_vertex_type(vars.vertex_type);

    const bool trails = m_particle_type == PARTICLE_TRAIL;
    const int per_batch = vars.instances;
    // Four floats per instance: position plus size, and tangent plus age.
    m_batch_positions.resize(static_cast<size_t>(per_batch) * 4);
    m_batch_tangents.resize(static_cast<size_t>(per_batch) * 4);
    const float* px = m_particles.field(A::POSITION_X);
    const float* py = m_particles.field(A::POSITION_Y);
    const float* pz = m_particles.field(A::POSITION_Z);
    const float* size = m_particles.field(A::SIZE);
    const float* age = m_particles.field(A::AGE);
    const float* qw = m_particles.field(A::ORIENTATION_W);
    const float* qx = m_particles.field(A::ORIENTATION_X);
    const float* qy = m_particles.field(A::ORIENTATION_Y);
    const float* qz = m_particles.field(A::ORIENTATION_Z);

    const int passes = effect->begin();
    // With capacity 1000 and 256 per batch this makes four batches, the last holding 232 slots.
    for (int start = 0; start < m_particles.capacity(); start += per_batch)
    {
        const int count = std::min(per_batch, m_particles.capacity() - start);
        for (int k = 0; k < count; ++k)
        {
            const int i = start + k;
            float* position = &m_batch_positions[static_cast<size_t>(k) * 4];
            position[0] = px[i], position[1] = py[i], position[2] = pz[i], position[3] = size[i];
            // The orientation's x axis: the rotation of (1, 0, 0).
            float* tangent = &m_batch_tangents[static_cast<size_t>(k) * 4];
            // These three values are the first column of the quaternion's rotation matrix.
            tangent[0] = 1.0f - 2.0f * (qy[i] * qy[i] + qz[i] * qz[i]);
            tangent[1] = 2.0f * (qx[i] * qy[i] + qw[i] * qz[i]);
            tangent[2] = 2.0f * (qx[i] * qz[i] - qw[i] * qy[i]);
            tangent[3] = age[i];
        }
        effect->set_float_array(vars.position, m_batch_positions.data(), count * 4);
        effect->set_float_array(vars.tangent, m_batch_tangents.data(), count * 4);
        // For trails, count / m_trail_points whole trails of 2 vertices per point and 2 triangles
        // per segment. For example, 196 slots at 7 points give 392 vertices and 28 × 6 × 2 = 336
        // triangles. Quads give 4 vertices and 2 triangles per slot.
        const size_t vertices = trails ? 2u * count : 4u * count;
        const size_t triangles =
            trails ? static_cast<size_t>(count / m_trail_points) * (m_trail_points - 1) * 2 : 2u * count;
        for (int pass = 0; pass < passes; ++pass)
        {
            effect->begin_pass(pass);
            context->draw_indexed(vars.indices.get(), 0, vertices, Render_context::DPT_TRIANGLELIST, triangles);
            effect->end_pass();
        }
    }
    effect->end();
}
