// An emitter bound to a model's bone: it follows the bone as the model
// poses and moves, refuses bones the skeleton lacks, and outlives the model.

#include "models/walker_fixture.h"
#include "particles/particle_system.h"

using namespace model_test;

namespace {

// A single knot at time 0 holding value; these tests use it wherever a rate should stay the same
// from one update to the next.
Curve_float constant_curve(float value)
{
    Curve_float curve;
    curve.set_knot_count(1);
    curve.set_knot(0, value, 0.0f);
    return curve;
}

// Keeps only the translation of the emitter matrix, so the check is where the emitter sits once
// any bone binding has been applied; the reported type is ignored.
Vector3 emitter_position(const Particle_system& system)
{
    int type = -1;
    Matrix emitter;
    system.get_emitter(type, &emitter);
    return emitter.translation();
}

void expect_near(const Vector3& a, const Vector3& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}

class Emitter_on_a_bone : public Walker_test
{
protected:
    Particle_system m_system;
};

} // namespace

TEST_F(Emitter_on_a_bone, follows_the_bone_as_the_model_moves_and_poses)
{
    // 10 cm above the head bone, in the bone's frame.
    Matrix above;
    above._43 = 10.0f;
    m_system.set_emitter(Particle_system::EMITTER_BOX, above);
    const int head = m_object->get_bone_index("Head");
    ASSERT_TRUE(m_system.bind_emitter_to_object(m_object.get(), head));

    // This is re-evaluated on each call, so it reads the bone wherever the model has since put it.
    // The offset comes first in the product, which places it in the bone's frame before the bone's
    // transform carries it into the world.
    auto expected = [&] {
        Matrix bone;
        m_object->get_bone_transform(head, bone);
        return matrix_multiply(above, bone).translation();
    };
    // No update has run yet, so binding alone must already place the emitter.
    expect_near(emitter_position(m_system), expected(), "at once");

    // 1.5707964 is pi/2. The turn, the move and the half-second step change the bone, and only the
    // update that follows passes that change to the system.
    m_object->set_direction(1.5707964f);
    m_object->set_position(250.0f, -40.0f);
    step(0.5f);
    m_system.update(0.02f);
    expect_near(emitter_position(m_system), expected(), "after the model moved");
    // This check does not rely on expected(): even if it and the emitter were wrong together, the
    // head must still be within a unit of the model's x of 250.
    EXPECT_NEAR(emitter_position(m_system).x, 250.0f, 1.0f) << "the head is above the model's place";

    // Emitted particles start at the bone (the box has no extent).
    Matrix point;
    // Zero scale on all three axes collapses the box to a point, so any spawn position inside it
    // lands on the bone's offset.
    point._11 = point._22 = point._33 = 0.0f;
    point._43 = 10.0f;
    m_system.set_emitter(Particle_system::EMITTER_BOX, point);
    m_system.set_emitting_rate(constant_curve(50.0f));
    m_system.update(0.02f);
    const Particle_arrays& particles = m_system.get_particles();
    // The first particle written into a fresh array is expected in its highest slot.
    const int slot = m_system.get_capacity() - 1;
    expect_near(Vector3(particles.field(Particle_arrays::POSITION_X)[slot],
                        particles.field(Particle_arrays::POSITION_Y)[slot],
                        particles.field(Particle_arrays::POSITION_Z)[slot]),
                expected(), "a particle");
}

TEST_F(Emitter_on_a_bone, refuses_bones_outside_the_skeleton_and_unbinds_with_no_model)
{
    Matrix placement;
    placement._41 = 5.0f;
    m_system.set_emitter(Particle_system::EMITTER_ELLIPSE, placement);
    // Index 999 lies past the skeleton and -1 before it. Both are refused and leave the emitter at
    // its own placement.
    EXPECT_FALSE(m_system.bind_emitter_to_object(m_object.get(), 999));
    EXPECT_FALSE(m_system.bind_emitter_to_object(m_object.get(), -1));
    expect_near(emitter_position(m_system), Vector3(5, 0, 0), "unbound");

    ASSERT_TRUE(m_system.bind_emitter_to_object(m_object.get(), m_object->get_bone_index("Leg")));
    // A null model with any bone index unbinds and counts as success. The update after it must not
    // bring back the leg's position.
    EXPECT_TRUE(m_system.bind_emitter_to_object(nullptr, 0));
    m_system.update(0.02f);
    expect_near(emitter_position(m_system), Vector3(5, 0, 0), "unbound again");
}

TEST_F(Emitter_on_a_bone, outlives_the_model_it_was_bound_to)
{
    ASSERT_TRUE(m_system.bind_emitter_to_object(m_object.get(), m_object->get_bone_index("Eye")));
    const Vector3 last = emitter_position(m_system);
    m_object.reset();
    // Another model, perhaps at the same address, is not the one bound.
    m_object = std::make_unique<Granny_object>();
    ASSERT_TRUE(m_object->load_granny_file("walker.gltf"));
    Matrix moved;
    moved._41 = 1000.0f;
    m_object->set_transform(moved);
    // Two updates, so that a binding still following whatever model now sits at the old address
    // would have had the chance to move the emitter towards x 1000.
    m_system.update(0.02f);
    m_system.update(0.02f);
    expect_near(emitter_position(m_system), last, "stays where the bone last put it");
    EXPECT_TRUE(m_log.contains("the model the emitter was bound to is gone"));
}
