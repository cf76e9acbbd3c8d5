// Particle systems without a device: emission, ageing and freeing, the
// forces, and the vectorised update against the plain loop.

#include "log_capture.h"
#include "particles/particle_system.h"
#include "particles/particle_update.h"
#include "time/clocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

using A = Particle_arrays;

Curve_float constant_curve(float value)
{
    Curve_float curve;
    curve.set_knot_count(1);
    curve.set_knot(0, value, 0.0f);
    return curve;
}

Curve_float ramp(float from, float to)
{
    Curve_float curve;
    curve.set_knot_count(2);
    curve.set_knot(0, from, 0.0f);
    curve.set_knot(1, to, 1.0f);
    return curve;
}

// A system emitting `rate` particles per second from a small box.
std::unique_ptr<Particle_system> emitting(float rate, float lifetime = 1.0f, unsigned seed = 7)
{
    auto system = std::make_unique<Particle_system>();
    system->set_random_seed(seed);
    system->set_emitting_rate(constant_curve(rate));
    system->set_particle_lifetime(lifetime);
    system->set_initial_size(constant_curve(1.0f));
    system->set_emitter(Particle_system::EMITTER_BOX, Matrix());
    return system;
}

// Every slot of the arrays, free or not, once.
void expect_free_slots_distinct_and_free(const Particle_system& system)
{
    std::set<int> seen;
    for (int slot : system.get_free_slots())
    {
        EXPECT_TRUE(seen.insert(slot).second) << "slot " << slot << " is free twice";
        EXPECT_GE(slot, 0);
        EXPECT_LT(slot, system.get_capacity());
        EXPECT_EQ(system.get_particles().field(A::AGE)[slot], A::k_free_age) << "free slot " << slot;
    }
}

// Arrays of `count` slots with arbitrary but reproducible values; some
// slots are free, some trail points have not started yet.
A random_arrays(int count, unsigned seed)
{
    // Both copies built with one seed are identical, which lets the scalar and vectorised paths
    // start from the same data.
    A arrays;
    arrays.grow(count);
    Particle_random random(seed);
    for (int f = 0; f < A::FIELD_COUNT; ++f)
        for (int i = 0; i < count; ++i)
            arrays.field(static_cast<A::Field>(f))[i] = 200.0f * random.symmetric();
    for (int i = 0; i < count; ++i)
    {
        float* age = arrays.field(A::AGE);
        // Because i % 7 is tested first, slots 0, 7, 14, 35 are free. Slots 5, 10, 15 get a
        // negative age (a trail point not started), and every other slot gets a uniform age.
        age[i] = i % 7 == 0 ? A::k_free_age : i % 5 == 0 ? -0.3f * random.uniform() : random.uniform();
        // Velocities are scaled down so that thirty rounds of integration keep positions in a
        // moderate range.
        arrays.field(A::VELOCITY_X)[i] *= 0.05f;
        arrays.field(A::VELOCITY_Y)[i] *= 0.05f;
        arrays.field(A::VELOCITY_Z)[i] *= 0.05f;
    }
    // A few slots at rest and on the emitter's axis, the special cases.
    arrays.field(A::VELOCITY_X)[3] = arrays.field(A::VELOCITY_Y)[3] = arrays.field(A::VELOCITY_Z)[3] = 0.0f;
    arrays.field(A::VELOCITY_X)[6] = -1.0f, arrays.field(A::VELOCITY_Y)[6] = arrays.field(A::VELOCITY_Z)[6] = 0.0f;
    arrays.field(A::POSITION_X)[9] = 10.0f, arrays.field(A::POSITION_Y)[9] = 20.0f;
    return arrays;
}

// Every parameter is filled, whatever type reads it, so one helper serves each force type. The
// expected values in the force cases are worked from these numbers.
Particle_force force_of_type(int type)
{
    Particle_force force;
    force.type = type;
    force.strength = 3.0f;
    force.direction = Vector3(0.2f, -0.5f, 1.0f);
    force.strength_curve = ramp(2.0f, -1.0f);
    force.normal = vector_normalize(Vector3(0.3f, 0.4f, 1.0f));
    force.distance = 5.0f;
    force.bounce = true;
    force.factor = 0.7f;
    force.angular_speed = 2.5f;
    force.radius = 30.0f;
    return force;
}

} // namespace

TEST(Particle_system, first_emission_makes_16_slots_and_the_17th_particle_doubles_them)
{
    for (int type : {int(Particle_system::PARTICLE_QUAD), int(Particle_system::PARTICLE_TRAIL)})
    {
        // 50 per second at 0.02 s per update: one particle an update.
        auto system = emitting(50.0f, 100.0f);
        system->set_particle_type(type);
        // A trail particle holds this many points, so capacity and particle count are measured in
        // points: 16 particles of 4 points each give 64.
        const int points = type == Particle_system::PARTICLE_TRAIL ? 4 : 1;
        if (points > 1)
        {
            ASSERT_TRUE(system->set_particle_trail(points, 0.5f));
        }
        // Nothing is allocated before the first emission.
        EXPECT_EQ(system->get_capacity(), 0);
        system->update(0.02f);
        EXPECT_EQ(system->get_capacity(), 16 * points) << type;
        // Lifetime 100 means none die, so after 16 updates all 16 slots are taken and the 17th
        // particle forces the doubling to 32.
        for (int i = 1; i < 16; ++i)
            system->update(0.02f);
        EXPECT_EQ(system->get_capacity(), 16 * points) << type;
        EXPECT_EQ(system->get_particle_count(), 16 * points);
        system->update(0.02f);
        EXPECT_EQ(system->get_capacity(), 32 * points) << type;
        expect_free_slots_distinct_and_free(*system);
    }
}

TEST(Particle_system, half_a_particle_a_second_emits_one_every_two_seconds_on_average)
{
    // 600 s at 60 updates a second is 36000 updates, and 0.5 a second over 600 s gives the 300
    // expected.
    const int updates = 60 * 600;
    int counts[2] = {};
    for (int run = 0; run < 2; ++run)
    {
        auto system = emitting(0.5f, 10000.0f, 1234);
        for (int i = 0; i < updates; ++i)
            system->update(1.0f / 60.0f);
        counts[run] = system->get_particle_count();
    }
    // 300 expected; the spread of a renewal count over 600 s is about 10.
    EXPECT_NEAR(counts[0], 300, 40);
    EXPECT_EQ(counts[0], counts[1]) << "one seed, one outcome";

    // A different seed must also land near 300, so the average does not depend on seed 1234.
    auto other = emitting(0.5f, 10000.0f, 99);
    for (int i = 0; i < updates; ++i)
        other->update(1.0f / 60.0f);
    EXPECT_NEAR(other->get_particle_count(), 300, 40);
}

TEST(Particle_system, force_ids_count_up_from_the_largest)
{
    Log_capture log;
    Particle_system system;
    EXPECT_EQ(system.add_force(), 0);
    EXPECT_EQ(system.add_force(), 1);
    EXPECT_EQ(system.add_force(), 2);
    // After removing id 1, the next id is 3, one past the largest, not the freed 1.
    EXPECT_TRUE(system.remove_force(1));
    EXPECT_EQ(system.add_force(), 3);
    // Id 1 is already gone, and 17 was never made; each is refused with its own assertion text.
    EXPECT_FALSE(system.remove_force(1));
    EXPECT_FALSE(system.set_force_drag(17, 1.0f));
    EXPECT_TRUE(log.contains("Assertion failed! (found)."));
    EXPECT_TRUE(log.contains("Assertion failed! (force)."));
}

TEST(Particle_system, script_mistakes_are_refused_with_the_checks_text)
{
    Log_capture log;
    Particle_system system;
    // The trail length is refused until the type is PARTICLE_TRAIL.
    EXPECT_FALSE(system.set_particle_trail(4, 1.0f));
    EXPECT_TRUE(log.contains("Assertion failed! (m_particle_type == PARTICLE_TRAIL)."));
    EXPECT_TRUE(system.set_particle_type(Particle_system::PARTICLE_TRAIL));
    EXPECT_FALSE(system.set_particle_trail(1, 1.0f)) << "a trail needs two points";
    // Type 7 and emitter 5 are values the system does not accept.
    EXPECT_FALSE(system.set_particle_type(7));
    EXPECT_FALSE(system.set_emitter(5, Matrix()));
    EXPECT_FALSE(system.set_particle_lifetime(0.0f));
    EXPECT_FALSE(system.set_particle_lifetime(-1.0f));
    // A zero-length normal cannot be normalised, so the plane is refused, which leaves this force
    // with no type.
    EXPECT_FALSE(system.set_force_collision_plane(system.add_force(), Vector3(), 0.0f, false));
    // With no effect there are no effect parameters.
    EXPECT_EQ(system.get_effect_parameter(), nullptr);
    EXPECT_TRUE(log.contains("Assertion failed! (m_effect)."));
    // An unconfigured force is left out, reported once.
    system.add_force();
    system.update(0.02f);
    system.update(0.02f);
    int reports = 0;
    for (const std::string& message : log.messages())
        reports += message.find("has no type yet") != std::string::npos;
    // Two forces lack a type, the one refused at the collision plane and this one. Each is
    // reported once even though update ran twice, which gives 2.
    EXPECT_EQ(reports, 2) << "one per unconfigured force";
}

TEST(Particle_system, slots_are_freed_once_and_capacity_stays_bounded_when_the_lifetime_changes)
{
    for (bool vectorised : {true, false})
    {
        // 200 a second with both the scalar and the vectorised update, each run through the same
        // lifetime changes.
        auto system = emitting(200.0f, 0.5f);
        system->set_vectorised(vectorised);
        int largest = 0;
        // Lifetimes shorter than a step, longer, and back: a slot whose age
        // jumps past the end in one step is still freed.
        const float lifetimes[] = {0.5f, 0.01f, 2.0f, 0.005f, 0.3f};
        for (float lifetime : lifetimes)
        {
            system->set_particle_lifetime(lifetime);
            for (int i = 0; i < 400; ++i)
            {
                system->update(0.02f);
                expect_free_slots_distinct_and_free(*system);
                // Stop at the first failure instead of repeating it for every later update.
                if (HasFailure())
                    return;
            }
            largest = std::max(largest, system->get_capacity());
        }
        // 200 a second living at most 2 s: about 400 alive, so 512 slots.
        EXPECT_LE(largest, 1024) << "vectorised " << vectorised;
        // No more than 512 particles are alive at the end, whatever the last lifetime was.
        EXPECT_LE(system->get_particle_count(), 512);
    }
}

TEST(Particle_system, emitted_particles_start_inside_the_emitter)
{
    // Placement scales x, y, z by 10, 20, 30 and moves the centre to (100, -50, 5). Undoing that
    // must leave each spawn within the unit ball or the unit box.
    for (int type : {int(Particle_system::EMITTER_ELLIPSE), int(Particle_system::EMITTER_BOX)})
    {
        auto system = emitting(1000.0f, 100.0f);
        Matrix placement;
        placement._11 = 10.0f, placement._22 = 20.0f, placement._33 = 30.0f;
        placement._41 = 100.0f, placement._42 = -50.0f, placement._43 = 5.0f;
        system->set_emitter(type, placement);
        // 1000 a second over 0.1 s is 100 particles.
        system->update(0.1f);
        const A& p = system->get_particles();
        int inside = 0;
        for (int i = 0; i < p.capacity(); ++i)
        {
            // Free slots carry k_free_age, which this skip relies on being above 1, so only the
            // 100 emitted particles are checked.
            if (p.field(A::AGE)[i] > 1.0f)
                continue;
            // Integration moved them by their (zero) velocity only.
            const float x = (p.field(A::POSITION_X)[i] - 100.0f) / 10.0f;
            const float y = (p.field(A::POSITION_Y)[i] + 50.0f) / 20.0f;
            const float z = (p.field(A::POSITION_Z)[i] - 5.0f) / 30.0f;
            if (type == Particle_system::EMITTER_ELLIPSE)
                EXPECT_LE(x * x + y * y + z * z, 1.0001f);
            else
                EXPECT_TRUE(std::fabs(x) <= 1.0001f && std::fabs(y) <= 1.0001f && std::fabs(z) <= 1.0001f);
            ++inside;
        }
        EXPECT_EQ(inside, 100);
        int got_type = -1;
        Matrix got;
        // The placement must come back exactly as it was set.
        system->get_emitter(got_type, &got);
        EXPECT_EQ(got_type, type);
        EXPECT_EQ(got, placement);
    }
}

TEST(Particle_forces, each_force_changes_a_particle_as_its_formula_says)
{
    // Elapsed 0.5 s with the emitter at x 10, y 20; the cases below are worked from these values
    // and force_of_type's.
    const Particle_step step = [] {
        Particle_step s;
        s.elapsed = 0.5f;
        s.d = 0.1f;
        s.emitter_x = 10.0f;
        s.emitter_y = 20.0f;
        return s;
    }();
    struct Case
    {
        int type;
        Vector3 position, velocity;
        Vector3 expected_velocity;
        float expected_q[4];
    };
    // cos 45 and sin 45 degrees, the quaternion parts of a 90 degree turn.
    const float n = 1.0f / std::sqrt(2.0f);
    // 1.25 is angular_speed 2.5 times elapsed 0.5.
    const float s1 = std::sin(1.25f), c1 = std::cos(1.25f);
    // Constant: (0.2, -0.5, 1) times 3 times 0.5 adds 1.5 D. Lifetime strength: 1.25 times 0.5
    // gives 0.625. Drag: factor 0.7 times 0.5 is the 0.35. Drag at speed 4: 16 times 0.35 = 5.6 is
    // over 1, so the particle stops and does not reverse.
    const Case cases[] = {
        // v += D s elapsed.
        {PARTICLE_FORCE_CONSTANT, {}, {1, 2, 3}, {1 + 0.2f * 1.5f, 2 - 0.5f * 1.5f, 3 + 1.5f}, {1, 0, 0, 0}},
        // v += D C(age) elapsed, C(0.25) on the ramp 2 -> -1 is 1.25.
        {PARTICLE_FORCE_STRENGTH_FROM_LIFETIME, {}, {0, 0, 0}, {0.2f * 0.625f, -0.5f * 0.625f, 0.625f}, {1, 0, 0, 0}},
        // v -= v (v.v) k elapsed: |v|^2 = 0.25, k elapsed = 0.35.
        {PARTICLE_FORCE_DRAG, {}, {0.5f, 0, 0}, {0.5f * (1 - 0.25f * 0.35f), 0, 0}, {1, 0, 0, 0}},
        // Dragged past standstill: stops, does not turn round.
        {PARTICLE_FORCE_DRAG, {}, {4, 0, 0}, {0, 0, 0}, {1, 0, 0, 0}},
        // Moving along y: the shortest turn from x to y, 90 degrees about z.
        {PARTICLE_FORCE_ORIENTATION_FROM_MOVEMENT, {}, {0, 3, 0}, {0, 3, 0}, {n, 0, 0, n}},
        // At rest: unchanged.
        {PARTICLE_FORCE_ORIENTATION_FROM_MOVEMENT, {}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0, 0}},
        // Straight back: half a turn about z.
        {PARTICLE_FORCE_ORIENTATION_FROM_MOVEMENT, {}, {-2, 0, 0}, {-2, 0, 0}, {0, 0, 0, 1}},
        // 60 cm from the emitter, beyond the radius 30: f = 1; o = -60, t = 0,
        // so b = -sin(theta) and y takes sin(theta).
        {PARTICLE_FORCE_HEAT_ROTATION, {70, 20, 0}, {}, {}, {c1, 0, s1, 0}},
        // On the emitter's axis: no rotation.
        {PARTICLE_FORCE_HEAT_ROTATION, {10, 20, 7}, {}, {}, {1, 0, 0, 0}},
    };
    for (bool vectorised : {false, true})
        for (const Case& c : cases)
        {
            A p;
            // Four identical slots fill one group of four lanes, and every lane must give the same
            // answer.
            p.grow(4);
            for (int i = 0; i < 4; ++i)
            {
                p.field(A::POSITION_X)[i] = c.position.x, p.field(A::POSITION_Y)[i] = c.position.y;
                p.field(A::POSITION_Z)[i] = c.position.z;
                p.field(A::VELOCITY_X)[i] = c.velocity.x, p.field(A::VELOCITY_Y)[i] = c.velocity.y;
                p.field(A::VELOCITY_Z)[i] = c.velocity.z;
                p.field(A::ORIENTATION_W)[i] = 1.0f;
                // Age 0.25 is where the strength curve is read.
                p.field(A::AGE)[i] = 0.25f;
            }
            std::vector<Particle_force> forces{force_of_type(c.type)};
            if (vectorised)
                particle_simd::move(p, forces, step);
            else
                particle_scalar::move(p, forces, step);
            // The label applies to every expectation that follows in this iteration.
            SCOPED_TRACE(testing::Message() << "force " << c.type << ", vectorised " << vectorised);
            for (int i = 0; i < 4; ++i)
            {
                EXPECT_NEAR(p.field(A::VELOCITY_X)[i], c.expected_velocity.x, 1e-5f);
                EXPECT_NEAR(p.field(A::VELOCITY_Y)[i], c.expected_velocity.y, 1e-5f);
                EXPECT_NEAR(p.field(A::VELOCITY_Z)[i], c.expected_velocity.z, 1e-5f);
                EXPECT_NEAR(p.field(A::ORIENTATION_W)[i], c.expected_q[0], 1e-5f);
                EXPECT_NEAR(p.field(A::ORIENTATION_X)[i], c.expected_q[1], 1e-5f);
                EXPECT_NEAR(p.field(A::ORIENTATION_Y)[i], c.expected_q[2], 1e-5f);
                EXPECT_NEAR(p.field(A::ORIENTATION_Z)[i], c.expected_q[3], 1e-5f);
            }
        }
}

TEST(Particle_forces, a_collision_plane_reflects_or_stops_the_normal_motion_of_a_crossing_step)
{
    // The floor z = 0; the particle at z = 1 would reach z = -1 next step.
    struct Case
    {
        bool bounce;
        float z;
        Vector3 expected;
    };
    const Case cases[] = {
        {true, 1.0f, {0.5f, 0, 2}},   // reflected
        {false, 1.0f, {0.5f, 0, 0}},  // normal part taken away
        {true, 5.0f, {0.5f, 0, -2}},  // far above: the step does not cross
        {false, -5.0f, {0.5f, 0, -2}}, // below already, moving away
    };
    for (bool vectorised : {false, true})
        for (const Case& c : cases)
        {
            A p;
            p.grow(4);
            for (int i = 0; i < 4; ++i)
            {
                p.field(A::POSITION_Z)[i] = c.z;
                p.field(A::VELOCITY_X)[i] = 0.5f, p.field(A::VELOCITY_Z)[i] = -2.0f;
            }
            std::vector<Particle_force> forces{force_of_type(PARTICLE_FORCE_COLLISION_PLANE)};
            // Floor through the origin with an upward normal; only bounce changes between cases.
            forces[0].normal = Vector3(0, 0, 1);
            forces[0].distance = 0.0f;
            forces[0].bounce = c.bounce;
            Particle_step step;
            if (vectorised)
                particle_simd::move(p, forces, step);
            else
                particle_scalar::move(p, forces, step);
            // Slot 2 stands for all four identical slots.
            EXPECT_FLOAT_EQ(p.field(A::VELOCITY_X)[2], c.expected.x) << c.bounce << " " << c.z;
            EXPECT_FLOAT_EQ(p.field(A::VELOCITY_Z)[2], c.expected.z) << c.bounce << " " << c.z;
        }

    // Through the system: a tilted normal is made unit length first.
    auto system = emitting(50.0f, 100.0f);
    Curve_float down = constant_curve(-2.0f), none = constant_curve(0.0f);
    // Every particle is emitted moving down at 2.
    system->set_initial_velocity(none, none, down);
    Matrix above;
    // A point emitter at z = 1, just above the floor.
    above._11 = above._22 = above._33 = 0.0f;
    above._43 = 1.0f;
    system->set_emitter(Particle_system::EMITTER_BOX, above);
    // The normal (0, 0, 10) has length 10. Unnormalised, the reflection v - 2(v.n)n would give -2
    // + 400 = 398, so a result of exactly 2 shows it was made unit length.
    system->set_force_collision_plane(system->add_force(), Vector3(0, 0, 10), 0.0f, true);
    system->update(0.02f);
    const A& p = system->get_particles();
    // The single particle of the first update lands in the last of the 16 fresh slots.
    const int slot = 15;
    EXPECT_FLOAT_EQ(p.field(A::VELOCITY_Z)[slot], 2.0f);
    EXPECT_FLOAT_EQ(p.field(A::POSITION_Z)[slot], 3.0f);
}

TEST(Particle_forces, masked_forces_and_integration_leave_trail_points_outside_their_life_alone)
{
    // A trail point not yet started, one just born, one at exactly age 1, and a free slot.
    const float ages[4] = {-0.2f, 0.0f, 1.0f, A::k_free_age};
    Particle_step step;
    step.elapsed = 1.0f;
    step.trails = true;
    std::vector<Particle_force> forces{force_of_type(PARTICLE_FORCE_CONSTANT)};
    for (bool vectorised : {false, true})
    {
        A q;
        q.grow(4);
        for (int i = 0; i < 4; ++i)
        {
            q.field(A::AGE)[i] = ages[i];
            q.field(A::VELOCITY_Z)[i] = 1.0f;
        }
        if (vectorised)
            particle_simd::move(q, forces, step);
        else
            particle_scalar::move(q, forces, step);
        // Ages 0 and 1 both take the force: 1 + 3 times 1 times 1 = 4, then z moves by 4. The
        // unstarted and free slots keep velocity 1 and z 0.
        const float expected_vz[4] = {1.0f, 4.0f, 4.0f, 1.0f};
        const float expected_z[4] = {0.0f, 4.0f, 4.0f, 0.0f};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(q.field(A::VELOCITY_Z)[i], expected_vz[i]) << i;
            EXPECT_FLOAT_EQ(q.field(A::POSITION_Z)[i], expected_z[i]) << i;
        }
    }
}

TEST(Particle_forces, the_vectorised_update_matches_the_plain_loop)
{
    Particle_step step;
    step.elapsed = 0.02f;
    step.d = 0.04f;
    step.emitter_x = 10.0f;
    step.emitter_y = 20.0f;
    for (bool trails : {false, true})
    {
        step.trails = trails;
        // Same seed, so the two copies start equal.
        A scalar = random_arrays(256, 5), simd = random_arrays(256, 5);
        std::vector<int> scalar_free, simd_free;
        std::vector<Particle_force> scalar_forces, simd_forces;
        // One force of each type numbered from 0 to PARTICLE_FORCE_ORIENTATION_FROM_MOVEMENT, with
        // a separate list for each path.
        for (int type = 0; type <= PARTICLE_FORCE_ORIENTATION_FROM_MOVEMENT; ++type)
            scalar_forces.push_back(force_of_type(type)), simd_forces.push_back(force_of_type(type));
        for (int round = 0; round < 30; ++round)
        {
            // Ageing and moving alternate for 30 rounds, so any drift between the paths builds up
            // before the comparison.
            particle_scalar::age(scalar, step, !trails, scalar_free);
            particle_simd::age(simd, step, !trails, simd_free);
            particle_scalar::move(scalar, scalar_forces, step);
            particle_simd::move(simd, simd_forces, step);
        }
        // Both paths must free the same slots in the same order.
        EXPECT_EQ(scalar_free, simd_free);
        // Without trails, something must have been freed, so the comparison is not of two empty
        // lists.
        EXPECT_FALSE(scalar_free.empty() && !trails);
        for (int f = 0; f < A::FIELD_COUNT; ++f)
            for (int i = 0; i < 256; ++i)
            {
                const float a = scalar.field(static_cast<A::Field>(f))[i];
                const float b = simd.field(static_cast<A::Field>(f))[i];
                // Tolerance is 1e-5 relative for values above 1 in size, and absolute below that.
                ASSERT_NEAR(a, b, 1e-5f * std::max(1.0f, std::fabs(a))) << "field " << f << " slot " << i;
            }
    }
}

// The four lanes turn by a scaled rotation that holds for radii from 0 to
// very large; radii outside that, and the slots near the axis, must still
// come out as the plain loop's.
TEST(Particle_forces, the_vectorised_heat_rotation_matches_the_plain_loop_at_any_radius)
{
    Particle_step step;
    step.elapsed = 0.02f;
    step.emitter_x = 10.0f;
    step.emitter_y = 20.0f;
    // Zero, the radius the cases use, larger, huge, infinite, negative and NaN.
    const float radii[] = {0.0f, 30.0f, 150.0f, 1e6f, std::numeric_limits<float>::infinity(), -30.0f,
                           std::numeric_limits<float>::quiet_NaN()};
    for (float radius : radii)
    {
        A scalar = random_arrays(64, 11), simd = random_arrays(64, 11);
        for (A* arrays : {&scalar, &simd})
        {
            // Just off the axis, and a slot whose quaternion has no length.
            arrays->field(A::POSITION_X)[13] = 10.0f + 1e-3f, arrays->field(A::POSITION_Y)[13] = 20.0f;
            for (int f = A::ORIENTATION_W; f <= A::ORIENTATION_Z; ++f)
                arrays->field(static_cast<A::Field>(f))[14] = 0.0f;
        }
        std::vector<Particle_force> forces{force_of_type(PARTICLE_FORCE_HEAT_ROTATION)};
        forces[0].radius = radius;
        // Only moving runs here, no ageing, so every slot keeps turning for all 30 rounds.
        for (int round = 0; round < 30; ++round)
        {
            particle_scalar::move(scalar, forces, step);
            particle_simd::move(simd, forces, step);
        }
        // Only the orientation is compared, since heat rotation changes nothing else.
        for (int f = A::ORIENTATION_W; f <= A::ORIENTATION_Z; ++f)
            for (int i = 0; i < 64; ++i)
            {
                const float a = scalar.field(static_cast<A::Field>(f))[i];
                const float b = simd.field(static_cast<A::Field>(f))[i];
                ASSERT_NEAR(a, b, 1e-5f * std::max(1.0f, std::fabs(a)))
                    << "radius " << radius << " field " << f << " slot " << i;
            }
    }
}
