/* Cameras: view and projection of a viewpoint and the conversions between
 * world, camera and screen space. The conversions and the matrix getters
 * fill a Vector4 or Matrix the script passes in. */
%{
#include "scene/adventure_camera.h"
#include "scene/camera.h"
%}

/* Scenes build their cameras from their manifests themselves. */
%ignore Camera::set_from_manifest;
%include "scene/camera.h"

/* The adventure camera offers scripts every camera operation under its own
 * name too (Adventure_camera_get_look_vector ...), not only through the
 * base class: declared here in full, as the header only names what it
 * overrides. */
class Adventure_camera : public Camera
{
public:
    void get_camera_transform_matrix(Matrix* out) const;
    void set_camera_range(float hmin, float hmax, float vmin, float vmax);
    void set_camera_view_matrix(const Vector3& right, const Vector3& up, const Vector3& look, const Vector3& position);
    void set_camera_view_matrix_from_look_at(const Vector3& target, const Vector3& position, const Vector3& up);
    void get_camera_view_matrix(Matrix* out) const;
    void set_camera_projection_matrix(float horizontal_angle, float vertical_angle, float backplane_z,
                                      float frontplane_z);
    void get_camera_projection_matrix(Matrix* out) const;
    float get_backplane_z() const;
    float get_frontplane_z() const;
    float get_viewing_angle_hz() const;
    float get_viewing_angle_vt() const;
    Vector3 get_right_vector() const;
    Vector3 get_up_vector() const;
    Vector3 get_look_vector() const;
    Vector3 get_camera_position() const;
    void screen_to_world(Vector4* out, const Vector4& in) const;
    void world_to_screen(Vector4* out, const Vector4& in) const;
    void camera_to_screen(Vector4* out, const Vector4& in) const;
};

%include <factory.i>

/* A scene's cameras reach scripts as what they are: the adventure camera
 * with its camera range. */
%factory(Camera* Adventure_scene::get_adventure_camera, Adventure_camera, Camera);
%factory(Camera* Adventure_scene::get_current_camera, Adventure_camera, Camera);
