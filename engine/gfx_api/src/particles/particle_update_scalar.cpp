// The update, one slot at a time: the reference the SIMD update is held to.
// Keep the order of operations the same in both.

#include "particles/particle_update.h"

#include <algorithm>
#include <cmath>

namespace particle_scalar {

namespace {

using A = Particle_arrays;

// A NaN age fails both tests and counts as not started.
bool started_and_not_ended(float age)
{
    return age >= 0.0f && age <= 1.0f;
}

void constant(A& p, const Particle_force& force, const Particle_step& step)
{
    float* vx = p.field(A::VELOCITY_X);
    float* vy = p.field(A::VELOCITY_Y);
    float* vz = p.field(A::VELOCITY_Z);
    const float* age = p.field(A::AGE);
    // The same velocity change for every slot: direction × strength × elapsed.
    const float s = force.strength * step.elapsed;
    const float dx = force.direction.x * s, dy = force.direction.y * s, dz = force.direction.z * s;
    for (int i = 0; i < p.capacity(); ++i)
        if (!step.trails || started_and_not_ended(age[i]))
        {
            vx[i] += dx;
            vy[i] += dy;
            vz[i] += dz;
        }
}

void strength_from_lifetime(A& p, Particle_force& force, const Particle_step& step)
{
    float* vx = p.field(A::VELOCITY_X);
    float* vy = p.field(A::VELOCITY_Y);
    float* vz = p.field(A::VELOCITY_Z);
    const float* age = p.field(A::AGE);
    for (int i = 0; i < p.capacity(); ++i)
        if (!step.trails || started_and_not_ended(age[i]))
        {
            // The strength is read from the curve at each slot's own age.
            const float s = force.strength_curve.get_curve(age[i]) * step.elapsed;
            vx[i] += force.direction.x * s;
            vy[i] += force.direction.y * s;
            vz[i] += force.direction.z * s;
        }
}

// Slots whose next position (position plus velocity) crosses the plane have the velocity's
// component along the normal removed, or reversed when bouncing. For example, with normal (0, 1,
// 0), distance 0, y = 0.5 and vy = -1, the slot crosses and bouncing turns vy into 1. This force
// applies to every slot, trails included.
void collision_plane(A& p, const Particle_force& force)
{
    const float* px = p.field(A::POSITION_X);
    const float* py = p.field(A::POSITION_Y);
    const float* pz = p.field(A::POSITION_Z);
    float* vx = p.field(A::VELOCITY_X);
    float* vy = p.field(A::VELOCITY_Y);
    float* vz = p.field(A::VELOCITY_Z);
    const float nx = force.normal.x, ny = force.normal.y, nz = force.normal.z;
    const float k = force.bounce ? 2.0f : 1.0f;
    for (int i = 0; i < p.capacity(); ++i)
    {
        const float before = px[i] * nx + py[i] * ny + pz[i] * nz;
        const float after = (px[i] + vx[i]) * nx + (py[i] + vy[i]) * ny + (pz[i] + vz[i]) * nz;
        // A crossing counts in either direction.
        if ((before < force.distance) != (after < force.distance))
        {
            const float along = k * (vx[i] * nx + vy[i] * ny + vz[i] * nz);
            vx[i] -= along * nx;
            vy[i] -= along * ny;
            vz[i] -= along * nz;
        }
    }
}

void drag(A& p, const Particle_force& force, const Particle_step& step)
{
    float* vx = p.field(A::VELOCITY_X);
    float* vy = p.field(A::VELOCITY_Y);
    float* vz = p.field(A::VELOCITY_Z);
    const float k = force.factor * step.elapsed;
    for (int i = 0; i < p.capacity(); ++i)
    {
        // A step that would take away more than the whole velocity stops
        // the particle instead of sending it backwards.
        const float loss = std::min((vx[i] * vx[i] + vy[i] * vy[i] + vz[i] * vz[i]) * k, 1.0f);
        const float keep = 1.0f - loss;
        vx[i] *= keep;
        vy[i] *= keep;
        vz[i] *= keep;
    }
}

// Turns each orientation by a fraction f of the step's angle, f = min(distance from the emitter /
// radius, 1). At radius 2 a slot 1 away gets f = 0.5 and w = 1 + 0.5(cos θ - 1); slots at or
// beyond the radius turn by the full angle. With radius 0 every slot off the axis turns fully.
void heat_rotation(A& p, const Particle_force& force, const Particle_step& step)
{
    const float* px = p.field(A::POSITION_X);
    const float* py = p.field(A::POSITION_Y);
    float* qw = p.field(A::ORIENTATION_W);
    float* qx = p.field(A::ORIENTATION_X);
    float* qy = p.field(A::ORIENTATION_Y);
    float* qz = p.field(A::ORIENTATION_Z);
    const float theta = force.angular_speed * step.elapsed;
    const float cos_1 = std::cos(theta) - 1.0f;
    const float sin_t = std::sin(theta);
    const float per_radius = 1.0f / force.radius;
    for (int i = 0; i < p.capacity(); ++i)
    {
        const float o = step.emitter_x - px[i];
        const float t = py[i] - step.emitter_y;
        const float u = std::sqrt(o * o + t * t);
        // On the emitter's axis the rotation has no direction.
        if (!(u > 0.0f))
            continue;
        const float to_unit = 1.0f / u;
        const float f = std::min(u * per_radius, 1.0f);
        const float w = 1.0f + f * cos_1;
        const float a = f * sin_t * t * to_unit;
        const float b = f * sin_t * o * to_unit;
        const float w2 = w * qw[i] - a * qx[i] - b * qy[i];
        const float x2 = w * qx[i] - a * qw[i] - b * qz[i];
        const float y2 = w * qy[i] - a * qz[i] - b * qw[i];
        const float z2 = w * qz[i] - a * qy[i] - b * qx[i];
        // Renormalised, or the quaternion's length drifts step by step.
        const float length = std::sqrt(w2 * w2 + x2 * x2 + y2 * y2 + z2 * z2);
        if (!(length > 0.0f))
            continue;
        const float normalise = 1.0f / length;
        qw[i] = w2 * normalise;
        qx[i] = x2 * normalise;
        qy[i] = y2 * normalise;
        qz[i] = z2 * normalise;
    }
}

// For velocity (0, 1, 0): w = 1, y = 0, z = 1, length √2. The result (0.707, 0, 0, 0.707) is a
// quarter turn about z.
void orientation_from_movement(A& p)
{
    const float* vx = p.field(A::VELOCITY_X);
    const float* vy = p.field(A::VELOCITY_Y);
    const float* vz = p.field(A::VELOCITY_Z);
    float* qw = p.field(A::ORIENTATION_W);
    float* qx = p.field(A::ORIENTATION_X);
    float* qy = p.field(A::ORIENTATION_Y);
    float* qz = p.field(A::ORIENTATION_Z);
    for (int i = 0; i < p.capacity(); ++i)
    {
        // The shortest rotation taking (1, 0, 0) to the direction of motion;
        // a particle at rest keeps its orientation.
        const float speed = std::sqrt(vx[i] * vx[i] + vy[i] * vy[i] + vz[i] * vz[i]);
        if (!(speed > 0.0f))
            continue;
        const float to_unit = 1.0f / speed;
        const float w = 1.0f + vx[i] * to_unit;
        const float y = -vz[i] * to_unit;
        const float z = vy[i] * to_unit;
        const float length = std::sqrt(w * w + y * y + z * z);
        // The length is near zero only when the velocity points along -x, where the rotation axis
        // is undefined.
        if (length > 1e-6f)
        {
            const float normalise = 1.0f / length;
            qw[i] = w * normalise;
            qx[i] = 0.0f;
            qy[i] = y * normalise;
            qz[i] = z * normalise;
        }
        else
        {
            // Straight backwards: half a turn about z.
            qw[i] = 0.0f;
            qx[i] = 0.0f;
            qy[i] = 0.0f;
            qz[i] = 1.0f;
        }
    }
}

} // namespace

// For d = 0.25 an age of 0.5 becomes 0.75, which is not past 1 - d. On the next step 1.0 is past
// it, so the slot is freed. Without freeing, ages keep growing until they pass 1 and then stay
// put.
void age(Particle_arrays& p, const Particle_step& step, bool free_particles, std::vector<int>& free_slots)
{
    float* age = p.field(A::AGE);
    float* size = p.field(A::SIZE);
    const float end = 1.0f - step.d;
    for (int i = 0; i < p.capacity(); ++i)
    {
        // Ages above 1 and NaN ages are left unchanged.
        if (!(age[i] <= 1.0f))
            continue;
        const float older = age[i] + step.d;
        if (free_particles && older > end)
        {
            free_slots.push_back(i);
            size[i] = 0.0f;
            age[i] = Particle_arrays::k_free_age;
        }
        else
            age[i] = older;
    }
}

void apply_force(Particle_arrays& p, Particle_force& force, const Particle_step& step)
{
    // A force of no type (-1) falls to the default case and does nothing.
    switch (force.type)
    {
    case PARTICLE_FORCE_CONSTANT:
        constant(p, force, step);
        break;
    case PARTICLE_FORCE_STRENGTH_FROM_LIFETIME:
        strength_from_lifetime(p, force, step);
        break;
    case PARTICLE_FORCE_COLLISION_PLANE:
        collision_plane(p, force);
        break;
    case PARTICLE_FORCE_DRAG:
        drag(p, force, step);
        break;
    case PARTICLE_FORCE_HEAT_ROTATION:
        heat_rotation(p, force, step);
        break;
    case PARTICLE_FORCE_ORIENTATION_FROM_MOVEMENT:
        orientation_from_movement(p);
        break;
    default:
        break;
    }
}

// Velocity is distance per update, so no elapsed scaling happens here.
void integrate(Particle_arrays& p, const Particle_step& step)
{
    float* px = p.field(A::POSITION_X);
    float* py = p.field(A::POSITION_Y);
    float* pz = p.field(A::POSITION_Z);
    const float* vx = p.field(A::VELOCITY_X);
    const float* vy = p.field(A::VELOCITY_Y);
    const float* vz = p.field(A::VELOCITY_Z);
    const float* age = p.field(A::AGE);
    for (int i = 0; i < p.capacity(); ++i)
        if (!step.trails || started_and_not_ended(age[i]))
        {
            px[i] += vx[i];
            py[i] += vy[i];
            pz[i] += vz[i];
        }
}

} // namespace particle_scalar

namespace particle_scalar {

// Forces run in list order before integration. A force listed after the collision plane changes
// velocity after the crossing test has already been made.
void move(Particle_arrays& particles, std::vector<Particle_force>& forces, const Particle_step& step)
{
    for (Particle_force& force : forces)
        apply_force(particles, force, step);
    integrate(particles, step);
}

} // namespace particle_scalar
