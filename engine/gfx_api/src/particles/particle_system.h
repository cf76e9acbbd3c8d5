#pragma once

#include "effects/effect.h"
#include "events/event.h"
#include "math/curve.h"
#include "math/math_types.h"
#include "particles/particle_arrays.h"
#include "particles/particle_random.h"
#include "particles/particle_update.h"
#include "render/render_group.h"
#include "time/update_group.h"

#include <cstdint>
#include <memory>
#include <vector>

class Effect_parameter;
class Granny_object;
class Index_buffer;
class Particle_system;
class Render_context;
class Vertex_buffer;
class Vertex_layout;

// Tells its particle system when a render context it has drawn with was
// reset, so that it takes its effect handles again.
class Particle_system_context_listener : public Event_listener
{
public:
    explicit Particle_system_context_listener(Particle_system* system) : m_system(system) {}
    void handle_event(Event& event) override;

private:
    Particle_system* m_system;
};

// Particles emitted from a volume (an ellipsoid or a box given by a
// matrix), moved by a list of forces and drawn with instancing: one static
// vertex and index buffer holds a template quad (or ribbon) per instance
// slot, and each batch of particles reaches the effect as two arrays of
// shader constants, g_instance_position (x, y, z, size) and
// g_instance_tangent (the orientation's x axis, age). Scripts make one,
// configure it, and add it to the game hub's render and update groups.
//
// Velocities are distances per update; forces scale with the elapsed time.
// Particles live in a structure of arrays updated four at a time; the
// system grows on demand and never shrinks. Main thread only.
//
// Script mistakes (an unknown force id, a trail setting on quads, drawing
// without an effect, ...) are logged and refused; a system never ends the
// game, and it never touches a render context that no longer exists.
class Particle_system : public Renderable, public Updateable
{
public:
    enum Emitter_type
    {
        EMITTER_ELLIPSE = 0,
        EMITTER_BOX = 1
    };

    enum Particle_type
    {
        PARTICLE_QUAD = 0,
        PARTICLE_OBJECT = 1,
        PARTICLE_TRAIL = 2
    };

    enum Force_type
    {
        CONSTANT = PARTICLE_FORCE_CONSTANT,
        STRENGTH_FROM_LIFETIME = PARTICLE_FORCE_STRENGTH_FROM_LIFETIME,
        COLLISION_PLANE = PARTICLE_FORCE_COLLISION_PLANE,
        DRAG = PARTICLE_FORCE_DRAG,
        HEAT_ROTATION = PARTICLE_FORCE_HEAT_ROTATION,
        ORIENTATION_FROM_MOVEMENT = PARTICLE_FORCE_ORIENTATION_FROM_MOVEMENT
    };

    Particle_system();
    ~Particle_system() override;

    Particle_system(const Particle_system&) = delete;
    Particle_system& operator=(const Particle_system&) = delete;

    // The emitter's shape and its placement in the world (row vectors: a
    // point of the unit volume times the matrix).
    bool set_emitter(int type, const Matrix& matrix);
    // The type, and the world matrix (which follows a bound bone) in `matrix`.
    void get_emitter(int& type, Matrix* matrix) const;
    // The emitter follows a bone of a model: each update places it at the
    // matrix given to set_emitter times the bone's world matrix. Refused
    // (logged) for a bone outside the model's skeleton; a null object
    // unbinds. A model that goes while bound leaves the emitter where it was.
    bool bind_emitter_to_object(Granny_object* object, int bone);
    // Particles per second over the seconds of game time since the system
    // was made.
    void set_emitting_rate(const Curve_float& rate);
    // Changing the type starts the particles afresh (their slots are laid
    // out by type).
    bool set_particle_type(int type);
    int get_particle_type() const { return m_particle_type; }
    // Each sampled at its own random parameter in 0...1 for every particle.
    void set_initial_velocity(const Curve_float& x, const Curve_float& y, const Curve_float& z);
    void set_initial_size(const Curve_float& size);
    // Seconds; refused unless positive.
    bool set_particle_lifetime(float seconds);
    // Trails only, before the system is first drawn: points per trail (2 up
    // to the effect's instances per batch) and the time its points start
    // apart. Starts the particles afresh.
    bool set_particle_trail(int points, float duration);

    // A new force of no type yet; its id is one more than the largest id
    // present (0 for the first).
    int add_force();
    // Each configures the last force with that id; refused for an unknown id.
    bool set_force_constant(int id, float strength, const Vector3& direction);
    bool set_force_strength_from_lifetime(int id, const Curve_float& strength, const Vector3& direction);
    // The plane p . normal = distance (the normal is scaled to unit length).
    bool set_force_collision_plane(int id, const Vector3& normal, float distance, bool bounce);
    bool set_force_drag(int id, float factor);
    bool set_force_heat_rotation(int id, float angular_speed, float radius);
    bool set_force_orientation_from_movement(int id);
    // Removes the first force with that id; refused when there is none.
    bool remove_force(int id);

    // The effect the particles are drawn with (not owned); its parameter
    // g_instance_position's array length is the number of particles per
    // draw call. Makes a new effect parameter for it.
    bool set_effect(Effect* effect);
    // Binds the effect's textures by name; owned by the system. Null
    // (logged) before set_effect.
    Effect_parameter* get_effect_parameter();
    // Each quad's texture mirrored in one of four ways.
    void set_random_texcoord(bool random);

    // Seeds the system's own random numbers (emission points, curve
    // parameters, the emission threshold); systems are seeded apart by
    // default.
    void set_random_seed(unsigned seed);
    // Slots held (the capacity of the arrays) and particles in them.
    int get_capacity() const { return m_particles.capacity(); }
    int get_particle_count() const;

    void render(Render_context* render_context) override;
    void update(float elapsed) override;

    // For tests and benchmarks: the arrays, the free slots, and which
    // update runs (four slots at a time, or the plain reference loop).
    const Particle_arrays& get_particles() const { return m_particles; }
    const std::vector<int>& get_free_slots() const { return m_free_slots; }
    void set_vectorised(bool vectorised) { m_vectorised = vectorised; }
    // Called by the context listener.
    void on_context_reset(Render_context* render_context);

private:
    struct Context_vars
    {
        Render_context* context = nullptr;
        uint64_t serial = 0;
        Effect* effect = nullptr;
        Effect_handle position;
        Effect_handle tangent;
        std::unique_ptr<Vertex_buffer> vertices;
        Vertex_layout* vertex_type = nullptr;
        std::unique_ptr<Index_buffer> indices;
        int instances = 0;
    };

    void follow_bone();
    int points_per_particle() const;
    Particle_force* find_force(int id);
    bool configure_force(int id, int type, Particle_force*& force);
    void restart_particles();
    void grow();
    void emit();
    void age(const Particle_step& step);

    // particle_system_render.cpp
    Context_vars* context_vars(Render_context* context);
    void take_handles(Context_vars& vars);
    int instances_per_batch() const;
    bool can_build_buffers();
    void build_buffers(Context_vars& vars);
    void rebuild_buffers();
    void draw(Context_vars& vars);
    void report_once(bool& reported, const char* expression);

    Emitter_type m_emitter_type = EMITTER_ELLIPSE;
    Matrix m_emitter;
    Matrix m_local_emitter;
    Granny_object* m_object = nullptr;
    uint64_t m_object_serial = 0;
    int m_bone = -1;

    Curve_float m_rate;
    double m_creation_time = 0.0;
    float m_accumulator = 0.0f;
    float m_threshold = 0.0f;
    Curve_float m_velocity[3];
    Curve_float m_size;
    float m_lifetime = 1.0f;
    Particle_type m_particle_type = PARTICLE_QUAD;
    int m_trail_points = 1;
    float m_trail_duration = 0.0f;
    bool m_random_texcoord = false;

    Effect* m_effect = nullptr;
    std::unique_ptr<Effect_parameter> m_effect_parameter;
    int m_instances_per_batch = 0;

    Particle_arrays m_particles;
    std::vector<int> m_free_slots;
    std::vector<Particle_force> m_forces;
    Particle_random m_random;
    bool m_vectorised = true;

    std::vector<Context_vars> m_context_vars;
    std::unique_ptr<Particle_system_context_listener> m_listener;
    std::vector<float> m_batch_positions;
    std::vector<float> m_batch_tangents;

    bool m_reported_no_effect = false;
    bool m_reported_object = false;
    bool m_reported_trail = false;
};
