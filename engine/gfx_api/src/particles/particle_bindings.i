/* Particle systems. Scripts make them, configure them and add them to the
 * game hub's render and update groups; an emitter may follow a model's bone
 * (Granny_object, bound before this file). Only the script-facing operations are
 * declared here: the header's arrays and kernels are the engine's own. */
%{
#include "particles/particle_system.h"
%}

/* get_emitter: the type comes back as the result; the matrix fills the one
 * a script passes (as cameras do), or, called without one, comes back with
 * the type as [type, matrix]. */
%apply int& OUTPUT { int& type };
%typemap(in, numinputs=0) Matrix& emitter (Matrix temporary) {
  $1 = &temporary;
}
%typemap(argout) Matrix& emitter {
  $result = SWIG_Python_AppendOutput($result, SWIG_NewPointerObj(new Matrix(*$1), $descriptor(Matrix*), SWIG_POINTER_OWN));
}
%extend Particle_system {
    void get_emitter(int& type, Matrix& emitter) const { $self->get_emitter(type, &emitter); }
}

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
        CONSTANT = 0,
        STRENGTH_FROM_LIFETIME = 1,
        COLLISION_PLANE = 2,
        DRAG = 3,
        HEAT_ROTATION = 4,
        ORIENTATION_FROM_MOVEMENT = 5
    };

    Particle_system();
    ~Particle_system();

    bool set_emitter(int type, const Matrix& matrix);
    void get_emitter(int& type, Matrix* matrix) const;
    bool bind_emitter_to_object(Granny_object* object, int bone);
    void set_emitting_rate(const Curve<float>& rate);
    bool set_particle_type(int type);
    int get_particle_type() const;
    void set_initial_velocity(const Curve<float>& x, const Curve<float>& y, const Curve<float>& z);
    void set_initial_size(const Curve<float>& size);
    bool set_particle_lifetime(float seconds);
    bool set_particle_trail(int points, float duration);
    int add_force();
    bool set_force_constant(int id, float strength, const Vector3& direction);
    bool set_force_strength_from_lifetime(int id, const Curve<float>& strength, const Vector3& direction);
    bool set_force_collision_plane(int id, const Vector3& normal, float distance, bool bounce);
    bool set_force_drag(int id, float factor);
    bool set_force_heat_rotation(int id, float angular_speed, float radius);
    bool set_force_orientation_from_movement(int id);
    bool remove_force(int id);
    bool set_effect(Effect* effect);
    Effect_parameter* get_effect_parameter();
    void set_random_texcoord(bool random);
    void set_random_seed(unsigned seed);
    int get_capacity() const;
    int get_particle_count() const;
    void render(Render_context* render_context);
    void update(float elapsed);
};

%clear int& type;
%clear Matrix& emitter;
