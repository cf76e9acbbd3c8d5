/*
 * Configuration, emission and per-update simulation of a particle system. update moves a bound
 * emitter with its bone, ages particles and frees those that ended, emits what the rate curve asks
 * for, and then runs the forces. Emission takes a slot from m_free_slots and grows the arrays when
 * none is left. A slot is one particle, or for trails the first of m_trail_points consecutive
 * points. Changing the particle type or the trail shape drops every particle, since the slot size
 * depends on them.
 */
#include "particles/particle_system.h"

#include "core/assertion.h"
#include "core/log.h"
#include "device/render_context.h"
#include "effects/effect_parameter.h"
#include "models/granny_object.h"
#include "time/clocks.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const k_module = "particle_system";

// Systems made one after the other draw different random numbers unless
// a script seeds them alike.
unsigned g_systems_made = 0;

bool is_force_type(int type)
{
    return type >= PARTICLE_FORCE_CONSTANT && type <= PARTICLE_FORCE_ORIENTATION_FROM_MOVEMENT;
}

} // namespace

// Each new system multiplies the constant by a fresh count, so each gets a different seed. The
// threshold drawn here decides the first fractional emission.
Particle_system::Particle_system()
    : m_creation_time(g_game_time), m_random(0x9E3779B97F4A7C15ULL * ++g_systems_made),
      m_listener(std::make_unique<Particle_system_context_listener>(this))
{
    m_threshold = m_random.uniform();
}

Particle_system::~Particle_system()
{
    // Only contexts that are still alive and still hold this listener are touched.
    for (Context_vars& vars : m_context_vars)
        if (Render_context::is_live(vars.context, vars.serial) &&
            vars.context->has_event_listener("context_reset", m_listener.get()))
            vars.context->remove_event_listener("context_reset", m_listener.get());
}

bool Particle_system::set_emitter(int type, const Matrix& matrix)
{
    if (!DATA_CHECK(type == EMITTER_ELLIPSE || type == EMITTER_BOX))
        return false;
    m_emitter_type = static_cast<Emitter_type>(type);
    m_emitter = matrix;
    // m_local_emitter keeps the given matrix for later binds and unbinds; m_emitter is the world
    // placement that emission uses.
    m_local_emitter = matrix;
    // A bound emitter takes the bone's place again at once.
    follow_bone();
    return true;
}

void Particle_system::get_emitter(int& type, Matrix* matrix) const
{
    type = m_emitter_type;
    if (matrix)
        *matrix = m_emitter;
}

bool Particle_system::bind_emitter_to_object(Granny_object* object, int bone)
{
    if (!object)
    {
        // Unbinding puts the emitter back at the matrix set_emitter was last given.
        m_object = nullptr;
        m_bone = -1;
        m_emitter = m_local_emitter;
        return true;
    }
    // Refused (logged by the model) for a bone outside its skeleton.
    Matrix world;
    if (!object->get_bone_transform(bone, world))
        return false;
    m_object = object;
    // The serial lets follow_bone check that the model still exists before it uses the pointer.
    m_object_serial = object->get_serial();
    m_bone = bone;
    m_emitter = matrix_multiply(m_local_emitter, world);
    return true;
}

void Particle_system::follow_bone()
{
    if (!m_object)
        return;
    Matrix world;
    if (!Granny_object::is_live(m_object, m_object_serial))
    {
        // The model went while the emitter was bound: it stays where the
        // bone last put it.
        LOG_CRITICAL(k_module, "the model the emitter was bound to is gone; the emitter stays where it was");
        m_object = nullptr;
        m_bone = -1;
        return;
    }
    // If the bone transform is refused, m_emitter keeps its previous placement.
    if (m_object->get_bone_transform(m_bone, world))
        m_emitter = matrix_multiply(m_local_emitter, world);
}

void Particle_system::set_emitting_rate(const Curve_float& rate)
{
    m_rate = rate;
}

bool Particle_system::set_particle_type(int type)
{
    if (!DATA_CHECK(type == PARTICLE_QUAD || type == PARTICLE_OBJECT || type == PARTICLE_TRAIL))
        return false;
    // Setting the current type again keeps the particles.
    if (type == m_particle_type)
        return true;
    m_particle_type = static_cast<Particle_type>(type);
    restart_particles();
    rebuild_buffers();
    return true;
}

void Particle_system::set_initial_velocity(const Curve_float& x, const Curve_float& y, const Curve_float& z)
{
    m_velocity[0] = x;
    m_velocity[1] = y;
    m_velocity[2] = z;
}

void Particle_system::set_initial_size(const Curve_float& size)
{
    m_size = size;
}

bool Particle_system::set_particle_lifetime(float seconds)
{
    // A lifetime of 0 or less would age particles backwards or not at all:
    // they would never be freed and the system would grow without end.
    if (!DATA_CHECK(seconds > 0.0f && std::isfinite(seconds)))
        return false;
    m_lifetime = seconds;
    return true;
}

bool Particle_system::set_particle_trail(int points, float duration)
{
    if (m_particle_type != PARTICLE_TRAIL)
    {
        REFUSE("assert", "Assertion failed! (%s).", "m_particle_type == PARTICLE_TRAIL");
        return false;
    }
    // A non-empty m_context_vars means the system has already been drawn; trail settings are
    // accepted only before that.
    if (!m_context_vars.empty())
    {
        REFUSE("assert", "Assertion failed! (%s).", "m_context_vars.empty()");
        return false;
    }
    // A trail of one point has no segment (and its ages would divide by 0);
    // one longer than a batch would leave no whole trail to draw.
    if (!DATA_CHECK(points >= 2) || (m_effect && !DATA_CHECK(points <= m_instances_per_batch)))
        return false;
    if (!DATA_CHECK(std::isfinite(duration)))
        return false;
    m_trail_points = points;
    m_trail_duration = duration;
    restart_particles();
    return true;
}

int Particle_system::add_force()
{
    // Example: forces with ids 0 and 2 give 3. Once the largest id is removed, it can be handed
    // out again.
    int id = 0;
    for (const Particle_force& force : m_forces)
        id = std::max(id, force.id + 1);
    Particle_force force;
    force.id = id;
    m_forces.push_back(force);
    return id;
}

Particle_force* Particle_system::find_force(int id)
{
    // Searching from the back finds the last force with the id, while remove_force removes the
    // first.
    for (auto it = m_forces.rbegin(); it != m_forces.rend(); ++it)
        if (it->id == id)
            return &*it;
    return nullptr;
}

bool Particle_system::configure_force(int id, int type, Particle_force*& force)
{
    force = find_force(id);
    if (!force)
    {
        REFUSE("assert", "Assertion failed! (%s).", "force");
        return false;
    }
    force->type = type;
    // Clearing reported restarts update's once-per-force log for the new type.
    force->reported = false;
    return true;
}

bool Particle_system::set_force_constant(int id, float strength, const Vector3& direction)
{
    Particle_force* force = nullptr;
    if (!configure_force(id, CONSTANT, force))
        return false;
    force->strength = strength;
    force->direction = direction;
    return true;
}

bool Particle_system::set_force_strength_from_lifetime(int id, const Curve_float& strength, const Vector3& direction)
{
    Particle_force* force = nullptr;
    if (!configure_force(id, STRENGTH_FROM_LIFETIME, force))
        return false;
    force->strength_curve = strength;
    force->direction = direction;
    return true;
}

bool Particle_system::set_force_collision_plane(int id, const Vector3& normal, float distance, bool bounce)
{
    // The normal is checked before configure_force, so a refused call leaves the force's type and
    // settings untouched.
    if (!DATA_CHECK(vector_length(normal) > 0.0f))
        return false;
    Particle_force* force = nullptr;
    if (!configure_force(id, COLLISION_PLANE, force))
        return false;
    // The reflection is only a reflection about a unit normal.
    force->normal = vector_normalize(normal);
    force->distance = distance;
    force->bounce = bounce;
    return true;
}

bool Particle_system::set_force_drag(int id, float factor)
{
    Particle_force* force = nullptr;
    if (!configure_force(id, DRAG, force))
        return false;
    force->factor = factor;
    return true;
}

bool Particle_system::set_force_heat_rotation(int id, float angular_speed, float radius)
{
    Particle_force* force = nullptr;
    if (!configure_force(id, HEAT_ROTATION, force))
        return false;
    force->angular_speed = angular_speed;
    force->radius = radius;
    return true;
}

bool Particle_system::set_force_orientation_from_movement(int id)
{
    Particle_force* force = nullptr;
    return configure_force(id, ORIENTATION_FROM_MOVEMENT, force);
}

bool Particle_system::remove_force(int id)
{
    const auto found = std::find_if(m_forces.begin(), m_forces.end(),
                                    [id](const Particle_force& force) { return force.id == id; });
    if (found == m_forces.end())
    {
        REFUSE("assert", "Assertion failed! (%s).", "found");
        return false;
    }
    m_forces.erase(found);
    return true;
}

void Particle_system::set_random_texcoord(bool random)
{
    if (random == m_random_texcoord)
        return;
    m_random_texcoord = random;
    rebuild_buffers();
}

void Particle_system::set_random_seed(unsigned seed)
{
    m_random.seed_with(seed);
    m_threshold = m_random.uniform();
}

int Particle_system::points_per_particle() const
{
    return m_particle_type == PARTICLE_TRAIL ? m_trail_points : 1;
}

int Particle_system::get_particle_count() const
{
    // This counts points, since each free slot stands for points_per_particle entries. Example:
    // 3-point trails with capacity 48 and 10 free slots give 48 - 30 = 18.
    return m_particles.capacity() - static_cast<int>(m_free_slots.size()) * points_per_particle();
}

void Particle_system::restart_particles()
{
    m_particles.clear();
    m_free_slots.clear();
}

void Particle_system::grow()
{
    const int points = points_per_particle();
    const int old_capacity = m_particles.capacity();
    // Starting at 16 particles and doubling keeps the capacity a multiple of 4, as
    // Particle_arrays::grow requires, and of the points per particle. Example: 3-point trails get
    // 48, then 96, and the second grow frees slots 48, 51, ..., 93.
    const int capacity = old_capacity == 0 ? 16 * points : 2 * old_capacity;
    m_particles.grow(capacity);
    for (int slot = old_capacity; slot + points <= capacity; slot += points)
        m_free_slots.push_back(slot);
    rebuild_buffers();
}

void Particle_system::emit()
{
    if (m_free_slots.empty())
        grow();
    // Slots come off the back, so the slot freed most recently is reused first.
    const int slot = m_free_slots.back();
    m_free_slots.pop_back();

    float q[3];
    if (m_emitter_type == EMITTER_ELLIPSE)
    {
        // Rejection sampling: cube points in -1...1 are redrawn until they fall inside the unit
        // sphere. The sphere holds about 52% of the cube, so this takes about two tries on
        // average.
        do
        {
            for (float& c : q)
                c = m_random.symmetric();
        } while (q[0] * q[0] + q[1] * q[1] + q[2] * q[2] > 1.0f);
    }
    else
    {
        for (float& c : q)
            c = m_random.symmetric();
    }
    // The unit-volume point times the emitter matrix. Every point of a trail starts here with the
    // same velocity and size.
    const Vector4 position = vector_transform(Vector3(q[0], q[1], q[2]), m_emitter);
    float velocity[3];
    for (int axis = 0; axis < 3; ++axis)
        velocity[axis] = m_velocity[axis].get_curve(m_random.uniform());
    const float size = m_size.get_curve(m_random.uniform());

    using A = Particle_arrays;
    const int points = points_per_particle();
    // Example: 3 trail points, m_trail_duration 0.5 and m_lifetime 2 give ages 0, -1 and -2. A
    // negative age must count up to 0 before the point is drawn.
    for (int j = 0; j < points; ++j)
    {
        const int i = slot + j;
        m_particles.field(A::POSITION_X)[i] = position.x;
        m_particles.field(A::POSITION_Y)[i] = position.y;
        m_particles.field(A::POSITION_Z)[i] = position.z;
        m_particles.field(A::VELOCITY_X)[i] = velocity[0];
        m_particles.field(A::VELOCITY_Y)[i] = velocity[1];
        m_particles.field(A::VELOCITY_Z)[i] = velocity[2];
        m_particles.field(A::ORIENTATION_W)[i] = 1.0f;
        m_particles.field(A::ORIENTATION_X)[i] = 0.0f;
        m_particles.field(A::ORIENTATION_Y)[i] = 0.0f;
        m_particles.field(A::ORIENTATION_Z)[i] = 0.0f;
        m_particles.field(A::SIZE)[i] = size;
        // Later points of a trail start later.
        m_particles.field(A::AGE)[i] =
            points > 1 ? -(m_trail_duration * m_lifetime * static_cast<float>(j) / static_cast<float>(points - 1))
                       : 0.0f;
    }
}

void Particle_system::age(const Particle_step& step)
{
    if (m_particle_type != PARTICLE_TRAIL)
    {
        // For quads and objects, the age routine itself returns ended slots to m_free_slots.
        if (m_vectorised)
            particle_simd::age(m_particles, step, true, m_free_slots);
        else
            particle_scalar::age(m_particles, step, true, m_free_slots);
        return;
    }
    // A trail is freed whole, once, in the step its last point ends.
    float* age = m_particles.field(Particle_arrays::AGE);
    const int points = m_trail_points;
    std::vector<int> finished;
    // Finished trails are found from the last point's age before aging, and freed after it, so
    // each trail's first slot is pushed once.
    for (int first = 0; first + points <= m_particles.capacity(); first += points)
    {
        const float last = age[first + points - 1];
        if (last <= 1.0f && last + step.d > 1.0f - step.d)
            finished.push_back(first);
    }
    std::vector<int> unused;
    if (m_vectorised)
        particle_simd::age(m_particles, step, false, unused);
    else
        particle_scalar::age(m_particles, step, false, unused);
    for (int first : finished)
    {
        std::fill(age + first, age + first + points, Particle_arrays::k_free_age);
        m_free_slots.push_back(first);
    }
}

void Particle_system::update(float elapsed)
{
    // Negative, infinite or NaN steps are refused before any state changes.
    if (!DATA_CHECK(elapsed >= 0.0f && std::isfinite(elapsed)))
        return;
    follow_bone();
    Particle_step step;
    step.elapsed = elapsed;
    // m_lifetime is kept positive by set_particle_lifetime, so this never divides by zero.
    // Example: 0.05 s at a 2 s lifetime advances ages by 0.025.
    step.d = elapsed / m_lifetime;
    step.trails = m_particle_type == PARTICLE_TRAIL;
    step.emitter_x = m_emitter._41;
    step.emitter_y = m_emitter._42;

    // Aging runs before emission, so particles are not aged in the step they appear.
    age(step);

    // Example: a rate of 30 per second over 0.05 s adds 1.5. The loop emits one and leaves 0.5. A
    // second particle is emitted if 0.5 exceeds the threshold, which leaves -0.5 as a debt against
    // later updates.
    m_accumulator += m_rate.get_curve(static_cast<float>(g_game_time - m_creation_time)) * elapsed;
    while (m_accumulator > 1.0f)
    {
        m_accumulator -= 1.0f;
        emit();
    }
    // A fraction of a particle is emitted with that probability on average.
    if (m_accumulator > 0.0f && m_accumulator > m_threshold)
    {
        m_accumulator -= 1.0f;
        m_threshold = m_random.uniform();
        emit();
    }

    // A force that was never given a type is logged once; reported stays set until configure_force
    // clears it.
    for (Particle_force& force : m_forces)
        if (!is_force_type(force.type) && !force.reported)
        {
            LOG_CRITICAL(k_module, "force %d has no type yet and is left out", force.id);
            force.reported = true;
        }
    // set_vectorised picks which path runs; both take the same arrays, forces and step.
    if (m_vectorised)
        particle_simd::move(m_particles, m_forces, step);
    else
        particle_scalar::move(m_particles, m_forces, step);
}
