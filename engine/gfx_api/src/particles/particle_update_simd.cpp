// The update four slots at a time, in GCC's portable vector types (SSE2 on
// x86-64, NEON on aarch64). Every operation mirrors the scalar update in
// particle_update_scalar.cpp, in the same order, so that both give the same
// particles within float rounding; only the heat rotation takes a shorter
// road to the same quaternion (see there). Where a step applies to some
// lanes only, it is computed for all four and the lanes it must not change
// are taken back by mask. Each force is a pass of its own over the few
// fields it needs: taking four slots through all forces at once keeps more
// values live than there are registers, and measured slower.

#include "particles/particle_update.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON) && defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace particle_simd {

namespace {

using A = Particle_arrays;

typedef float v4f __attribute__((vector_size(16), may_alias));
typedef int v4i __attribute__((vector_size(16), may_alias));

v4f load(const float* p)
{
    return *reinterpret_cast<const v4f*>(p);
}

void store(float* p, v4f v)
{
    *reinterpret_cast<v4f*>(p) = v;
}

v4f splat(float value)
{
    return v4f{value, value, value, value};
}

// Lanes of `a` where the mask is set, of `b` elsewhere.
v4f select(v4i mask, v4f a, v4f b)
{
    return reinterpret_cast<v4f>((reinterpret_cast<v4i>(a) & mask) | (reinterpret_cast<v4i>(b) & ~mask));
}

// Both give `b` where the two are unordered.
v4f minimum(v4f a, v4f b)
{
#if defined(__SSE2__)
    return reinterpret_cast<v4f>(_mm_min_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b)));
#else
    return select(a < b, a, b);
#endif
}

v4f maximum(v4f a, v4f b)
{
#if defined(__SSE2__)
    return reinterpret_cast<v4f>(_mm_max_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b)));
#else
    return select(a > b, a, b);
#endif
}

v4f square_root(v4f v)
{
#if defined(__SSE2__)
    return reinterpret_cast<v4f>(_mm_sqrt_ps(reinterpret_cast<__m128>(v)));
#elif defined(__ARM_NEON) && defined(__aarch64__)
    return reinterpret_cast<v4f>(vsqrtq_f32(reinterpret_cast<float32x4_t>(v)));
#else
    return v4f{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}

bool any(v4i mask)
{
#if defined(__SSE2__)
    return _mm_movemask_ps(reinterpret_cast<__m128>(mask)) != 0;
#else
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
#endif
}

bool all(v4i mask)
{
#if defined(__SSE2__)
    return _mm_movemask_ps(reinterpret_cast<__m128>(mask)) == 0xF;
#else
    return (mask[0] & mask[1] & mask[2] & mask[3]) != 0;
#endif
}

const v4i k_all = {-1, -1, -1, -1};

// Trails change only points that have started and not ended; every other
// type changes all slots, and the choice is made at compile time so that
// their passes carry no mask work.
template <bool trails>
v4i masked_lanes(const float* age, int i)
{
    if (!trails)
        return k_all;
    const v4f a = load(age + i);
    return (a >= splat(0.0f)) & (a <= splat(1.0f));
}

template <bool trails>
void constant(A& p, const Particle_force& force, const Particle_step& step)
{
    float* vx = p.field(A::VELOCITY_X);
    float* vy = p.field(A::VELOCITY_Y);
    float* vz = p.field(A::VELOCITY_Z);
    const float* age = p.field(A::AGE);
    const float s = force.strength * step.elapsed;
    const v4f dx = splat(force.direction.x * s), dy = splat(force.direction.y * s), dz = splat(force.direction.z * s);
    for (int i = 0, count = p.capacity(); i < count; i += 4)
    {
        const v4i lanes = masked_lanes<trails>(age, i);
        const v4f x = load(vx + i), y = load(vy + i), z = load(vz + i);
        store(vx + i, select(lanes, x + dx, x));
        store(vy + i, select(lanes, y + dy, y));
        store(vz + i, select(lanes, z + dz, z));
    }
}

template <bool trails>
void strength_from_lifetime(A& p, Particle_force& force, const Particle_step& step)
{
    float* vx = p.field(A::VELOCITY_X);
    float* vy = p.field(A::VELOCITY_Y);
    float* vz = p.field(A::VELOCITY_Z);
    const float* age = p.field(A::AGE);
    const v4f dx = splat(force.direction.x), dy = splat(force.direction.y), dz = splat(force.direction.z);
    const v4f elapsed = splat(step.elapsed);
    for (int i = 0, count = p.capacity(); i < count; i += 4)
    {
        const v4i lanes = masked_lanes<trails>(age, i);
        // The curve is a spline search per lane; the rest is vector work.
        v4f strength;
        for (int lane = 0; lane < 4; ++lane)
            strength[lane] = lanes[lane] ? force.strength_curve.get_curve(age[i + lane]) : 0.0f;
        const v4f s = strength * elapsed;
        const v4f x = load(vx + i), y = load(vy + i), z = load(vz + i);
        store(vx + i, select(lanes, x + dx * s, x));
        store(vy + i, select(lanes, y + dy * s, y));
        store(vz + i, select(lanes, z + dz * s, z));
    }
}

void collision_plane(A& p, const Particle_force& force)
{
    const float* px = p.field(A::POSITION_X);
    const float* py = p.field(A::POSITION_Y);
    const float* pz = p.field(A::POSITION_Z);
    float* vx = p.field(A::VELOCITY_X);
    float* vy = p.field(A::VELOCITY_Y);
    float* vz = p.field(A::VELOCITY_Z);
    const v4f nx = splat(force.normal.x), ny = splat(force.normal.y), nz = splat(force.normal.z);
    const v4f distance = splat(force.distance);
    const v4f k = splat(force.bounce ? 2.0f : 1.0f);
    for (int i = 0, count = p.capacity(); i < count; i += 4)
    {
        const v4f x = load(px + i), y = load(py + i), z = load(pz + i);
        const v4f u = load(vx + i), v = load(vy + i), w = load(vz + i);
        const v4f before = x * nx + y * ny + z * nz;
        const v4f after = (x + u) * nx + (y + v) * ny + (z + w) * nz;
        const v4i crossing = (before < distance) ^ (after < distance);
        if (!any(crossing))
            continue;
        const v4f along = k * (u * nx + v * ny + w * nz);
        store(vx + i, select(crossing, u - along * nx, u));
        store(vy + i, select(crossing, v - along * ny, v));
        store(vz + i, select(crossing, w - along * nz, w));
    }
}

void drag(A& p, const Particle_force& force, const Particle_step& step)
{
    float* vx = p.field(A::VELOCITY_X);
    float* vy = p.field(A::VELOCITY_Y);
    float* vz = p.field(A::VELOCITY_Z);
    const v4f k = splat(force.factor * step.elapsed);
    const v4f one = splat(1.0f);
    for (int i = 0, count = p.capacity(); i < count; i += 4)
    {
        const v4f x = load(vx + i), y = load(vy + i), z = load(vz + i);
        const v4f keep = one - minimum((x * x + y * y + z * z) * k, one);
        store(vx + i, x * keep);
        store(vy + i, y * keep);
        store(vz + i, z * keep);
    }
}

// The plain loop turns a quaternion by (w, a, b) = (1 + f (c - 1),
// f s t / u, f s o / u), f = min(u / radius, 1), c and s the cosine and
// sine of the step's angle, then normalises it. The turn is linear in
// (w, a, b) and the normalisation takes out any positive factor, so this
// turns by the same times max(u, radius), (u c + max(radius - u, 0), s t,
// s o): no division by u, and (s t, s o) ready before its root. Radii
// outside [0, k_largest_radius] (a negative f, or lengths past the float
// range) go through the plain loop.
constexpr float k_largest_radius = 1e18f;

void heat_rotation(A& p, Particle_force& force, const Particle_step& step)
{
    if (!(force.radius >= 0.0f && force.radius <= k_largest_radius))
    {
        particle_scalar::apply_force(p, force, step);
        return;
    }
    const float* px = p.field(A::POSITION_X);
    const float* py = p.field(A::POSITION_Y);
    float* qw = p.field(A::ORIENTATION_W);
    float* qx = p.field(A::ORIENTATION_X);
    float* qy = p.field(A::ORIENTATION_Y);
    float* qz = p.field(A::ORIENTATION_Z);
    const float theta = force.angular_speed * step.elapsed;
    const v4f cos_t = splat(std::cos(theta)), sin_t = splat(std::sin(theta));
    const v4f ex = splat(step.emitter_x), ey = splat(step.emitter_y);
    const v4f radius = splat(force.radius);
    const v4f zero = splat(0.0f), one = splat(1.0f), largest = splat(FLT_MAX);
    for (int i = 0, count = p.capacity(); i < count; i += 4)
    {
        const v4f o = ex - load(px + i);
        const v4f t = load(py + i) - ey;
        const v4f u = square_root(o * o + t * t);
        const v4f a = sin_t * t, b = sin_t * o;
        const v4f w = u * cos_t + maximum(radius - u, zero);
        const v4f q0 = load(qw + i), q1 = load(qx + i), q2 = load(qy + i), q3 = load(qz + i);
        const v4f w2 = w * q0 - (a * q1 + b * q2);
        const v4f x2 = w * q1 - (a * q0 + b * q3);
        const v4f y2 = w * q2 - (a * q3 + b * q0);
        const v4f z2 = w * q3 - (a * q2 + b * q1);
        const v4f length_squared = (w2 * w2 + x2 * x2) + (y2 * y2 + z2 * z2);
        const v4f normalise = one / square_root(length_squared);
        // On the axis the plain loop leaves the quaternion alone; so does
        // this where the scaled square length overflows (some 1e19 away).
        const v4i turned = (u > zero) & (length_squared > zero) & (length_squared <= largest);
        if (all(turned))
        {
            store(qw + i, w2 * normalise);
            store(qx + i, x2 * normalise);
            store(qy + i, y2 * normalise);
            store(qz + i, z2 * normalise);
            continue;
        }
        store(qw + i, select(turned, w2 * normalise, q0));
        store(qx + i, select(turned, x2 * normalise, q1));
        store(qy + i, select(turned, y2 * normalise, q2));
        store(qz + i, select(turned, z2 * normalise, q3));
    }
}

void orientation_from_movement(A& p)
{
    const float* vx = p.field(A::VELOCITY_X);
    const float* vy = p.field(A::VELOCITY_Y);
    const float* vz = p.field(A::VELOCITY_Z);
    float* qw = p.field(A::ORIENTATION_W);
    float* qx = p.field(A::ORIENTATION_X);
    float* qy = p.field(A::ORIENTATION_Y);
    float* qz = p.field(A::ORIENTATION_Z);
    const v4f zero = splat(0.0f), one = splat(1.0f), tiny = splat(1e-6f);
    for (int i = 0, count = p.capacity(); i < count; i += 4)
    {
        const v4f x = load(vx + i), y = load(vy + i), z = load(vz + i);
        const v4f speed = square_root(x * x + y * y + z * z);
        const v4f to_unit = one / speed;
        const v4f w = one + x * to_unit;
        const v4f qy_new = -z * to_unit;
        const v4f qz_new = y * to_unit;
        const v4f length = square_root(w * w + qy_new * qy_new + qz_new * qz_new);
        const v4f normalise = one / length;
        const v4i moving = speed > zero;
        const v4i turned = length > tiny;
        // Straight backwards: half a turn about z.
        const v4f w_new = select(turned, w * normalise, zero);
        const v4f y_new = select(turned, qy_new * normalise, zero);
        const v4f z_new = select(turned, qz_new * normalise, one);
        store(qw + i, select(moving, w_new, load(qw + i)));
        store(qx + i, select(moving, zero, load(qx + i)));
        store(qy + i, select(moving, y_new, load(qy + i)));
        store(qz + i, select(moving, z_new, load(qz + i)));
    }
}

void age_lanes(Particle_arrays& p, const Particle_step& step, bool free_particles, std::vector<int>& free_slots)
{
    float* age = p.field(A::AGE);
    float* size = p.field(A::SIZE);
    const v4f d = splat(step.d);
    const v4f end = splat(1.0f - step.d);
    const v4f one = splat(1.0f);
    const v4f free_age = splat(Particle_arrays::k_free_age);
    for (int i = 0, count = p.capacity(); i < count; i += 4)
    {
        const v4f a = load(age + i);
        const v4i live = a <= one;
        const v4f older = a + d;
        if (!free_particles)
        {
            store(age + i, select(live, older, a));
            continue;
        }
        const v4i freed = live & (older > end);
        store(age + i, select(freed, free_age, select(live, older, a)));
        if (!any(freed))
            continue;
        store(size + i, select(freed, splat(0.0f), load(size + i)));
        for (int lane = 0; lane < 4; ++lane)
            if (freed[lane])
                free_slots.push_back(i + lane);
    }
}

void apply_force(Particle_arrays& p, Particle_force& force, const Particle_step& step)
{
    switch (force.type)
    {
    case PARTICLE_FORCE_CONSTANT:
        if (step.trails)
            constant<true>(p, force, step);
        else
            constant<false>(p, force, step);
        break;
    case PARTICLE_FORCE_STRENGTH_FROM_LIFETIME:
        if (step.trails)
            strength_from_lifetime<true>(p, force, step);
        else
            strength_from_lifetime<false>(p, force, step);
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

template <bool trails>
void integrate(Particle_arrays& p)
{
    float* px = p.field(A::POSITION_X);
    float* py = p.field(A::POSITION_Y);
    float* pz = p.field(A::POSITION_Z);
    const float* vx = p.field(A::VELOCITY_X);
    const float* vy = p.field(A::VELOCITY_Y);
    const float* vz = p.field(A::VELOCITY_Z);
    const float* age = p.field(A::AGE);
    for (int i = 0, count = p.capacity(); i < count; i += 4)
    {
        const v4i lanes = masked_lanes<trails>(age, i);
        const v4f x = load(px + i), y = load(py + i), z = load(pz + i);
        store(px + i, select(lanes, x + load(vx + i), x));
        store(py + i, select(lanes, y + load(vy + i), y));
        store(pz + i, select(lanes, z + load(vz + i), z));
    }
}

void move_lanes(Particle_arrays& particles, std::vector<Particle_force>& forces, const Particle_step& step)
{
    for (Particle_force& force : forces)
        apply_force(particles, force, step);
    if (step.trails)
        integrate<true>(particles);
    else
        integrate<false>(particles);
}

// Each entry point is built twice: at the build's baseline instruction set,
// and on x86-64 once more for processors with FMA (and with it the
// three-operand encoding), about a fifth faster. Flattened, each copy holds
// the passes compiled for its own instruction set. The choice is an
// ordinary test made once, not a loader-resolved clone: resolvers run while
// the library is being relocated, where instrumented builds (the thread
// sanitizer's) cannot yet call anything.
__attribute__((flatten)) void age_baseline(Particle_arrays& p, const Particle_step& step, bool free_particles,
                                           std::vector<int>& free_slots)
{
    age_lanes(p, step, free_particles, free_slots);
}

__attribute__((flatten)) void move_baseline(Particle_arrays& particles, std::vector<Particle_force>& forces,
                                            const Particle_step& step)
{
    move_lanes(particles, forces, step);
}

#if defined(__x86_64__)
__attribute__((target("fma"), flatten)) void age_fma(Particle_arrays& p, const Particle_step& step,
                                                     bool free_particles, std::vector<int>& free_slots)
{
    age_lanes(p, step, free_particles, free_slots);
}

__attribute__((target("fma"), flatten)) void move_fma(Particle_arrays& particles, std::vector<Particle_force>& forces,
                                                      const Particle_step& step)
{
    move_lanes(particles, forces, step);
}

bool has_fma()
{
    static const bool fma = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("fma") != 0;
    }();
    return fma;
}
#endif

} // namespace

void age(Particle_arrays& p, const Particle_step& step, bool free_particles, std::vector<int>& free_slots)
{
#if defined(__x86_64__)
    if (has_fma())
    {
        age_fma(p, step, free_particles, free_slots);
        return;
    }
#endif
    age_baseline(p, step, free_particles, free_slots);
}

void move(Particle_arrays& particles, std::vector<Particle_force>& forces, const Particle_step& step)
{
#if defined(__x86_64__)
    if (has_fma())
    {
        move_fma(particles, forces, step);
        return;
    }
#endif
    move_baseline(particles, forces, step);
}

} // namespace particle_simd
