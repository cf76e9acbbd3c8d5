#pragma once

#include "math/curve.h"
#include "math/math_types.h"
#include "particles/particle_arrays.h"

#include <vector>

enum Particle_force_type
{
    PARTICLE_FORCE_CONSTANT = 0,
    PARTICLE_FORCE_STRENGTH_FROM_LIFETIME = 1,
    PARTICLE_FORCE_COLLISION_PLANE = 2,
    PARTICLE_FORCE_DRAG = 3,
    PARTICLE_FORCE_HEAT_ROTATION = 4,
    PARTICLE_FORCE_ORIENTATION_FROM_MOVEMENT = 5
};

// One force acting on a system's particles; its type is -1 until one of
// the system's set_force_* operations configured it.
struct Particle_force
{
    int id = 0;
    int type = -1;
    // CONSTANT: strength and direction; STRENGTH_FROM_LIFETIME: the curve
    // over the particle's age and the direction.
    float strength = 0.0f;
    Vector3 direction;
    Curve_float strength_curve;
    // COLLISION_PLANE: unit normal, distance from the origin, bounce.
    Vector3 normal;
    float distance = 0.0f;
    bool bounce = false;
    // DRAG.
    float factor = 0.0f;
    // HEAT_ROTATION.
    float angular_speed = 0.0f;
    float radius = 0.0f;
    // An unconfigured force is reported once, not at every step.
    bool reported = false;
};

// What one update step needs to know besides the particles.
struct Particle_step
{
    float elapsed = 0.0f;
    // The step as a fraction of the particle lifetime.
    float d = 0.0f;
    // Trails: the forces marked "masked" and the integration change only
    // the points that have started and not ended (0 <= age <= 1); for every
    // other type they change every slot.
    bool trails = false;
    // The emitter's translation (HEAT_ROTATION turns particles about it).
    float emitter_x = 0.0f;
    float emitter_y = 0.0f;
};

// The update's arithmetic over the arrays, twice: four slots at a time in
// SIMD registers, and the plain per-slot loop it must agree with (within
// float rounding), which the tests and the benchmark hold it against. Both
// visit slots in increasing order, so they free the same slots in the same
// order.
//
// Both have the same two steps. age: every live slot (age <= 1) grows older
// by d; with `free_particles` (every type but trails, which are freed a
// whole trail at a time) a live slot whose new age passes 1 - d is freed:
// pushed onto `free_slots`, its size set to 0 and its age to the free mark.
// move: the forces in list order (forces of no type are left out), then the
// positions move by their velocities (distance per update).
namespace particle_scalar {

void age(Particle_arrays& particles, const Particle_step& step, bool free_particles, std::vector<int>& free_slots);
void apply_force(Particle_arrays& particles, Particle_force& force, const Particle_step& step);
void integrate(Particle_arrays& particles, const Particle_step& step);
void move(Particle_arrays& particles, std::vector<Particle_force>& forces, const Particle_step& step);

} // namespace particle_scalar

namespace particle_simd {

void age(Particle_arrays& particles, const Particle_step& step, bool free_particles, std::vector<int>& free_slots);
void move(Particle_arrays& particles, std::vector<Particle_force>& forces, const Particle_step& step);

} // namespace particle_simd
