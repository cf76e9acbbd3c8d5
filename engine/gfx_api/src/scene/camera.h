#pragma once

#include "math/math_types.h"

#include <string>

class Config_file;

// The view and projection of one viewpoint of a scene, and conversions of
// points between world, camera and screen (clip) space. Points are row
// vectors: world to screen is p x view x projection. The projection is the
// left-handed perspective form with depth mapped to 0..1: a point on the
// front plane gets z = 0, one on the back plane z = w. The conversions are
// four-component products; callers divide by w where they need to.
//
// Camera space has x along the right vector, y along the up vector and z
// along the look vector. For a picture that is not mirrored, right must be
// up x look, as the scene manifests build it.
class Camera
{
public:
    Camera();
    virtual ~Camera() = default;

    // view x projection.
    virtual void get_camera_transform_matrix(Matrix* out) const;
    // Stores the vectors as given (not normalised) and builds the view matrix.
    virtual void set_camera_view_matrix(const Vector3& right, const Vector3& up, const Vector3& look,
                                        const Vector3& position);
    // look = normalise(target - position), right = normalise(up x look),
    // up' = look x right.
    virtual void set_camera_view_matrix_from_look_at(const Vector3& target, const Vector3& position, const Vector3& up);
    virtual void get_camera_view_matrix(Matrix* out) const;
    // Angles in radians across the whole view window; planes as distances
    // along the look vector.
    virtual void set_camera_projection_matrix(float horizontal_angle, float vertical_angle, float backplane_z,
                                              float frontplane_z);
    virtual void get_camera_projection_matrix(Matrix* out) const;
    virtual float get_backplane_z() const;
    virtual float get_frontplane_z() const;
    virtual float get_viewing_angle_hz() const;
    virtual float get_viewing_angle_vt() const;
    virtual Vector3 get_right_vector() const;
    virtual Vector3 get_up_vector() const;
    virtual Vector3 get_look_vector() const;
    virtual Vector3 get_camera_position() const;
    // in x inverse(transform). A transform that cannot be inverted is logged
    // and `out` is left as it was.
    virtual void screen_to_world(Vector4* out, const Vector4& in) const;
    // in x transform.
    virtual void world_to_screen(Vector4* out, const Vector4& in) const;
    // in x projection.
    virtual void camera_to_screen(Vector4* out, const Vector4& in) const;

    // Sets projection and view from the camera `id` of a scene manifest: the
    // floats id.horizontal_viewing_angle, id.vertical_viewing_angle,
    // id.backplane_z, id.frontplane_z, id.look_x/y/z, id.up_x/y/z and
    // id.pos_x/y/z, with right = up x look.
    void set_from_manifest(Config_file& manifest, const std::string& id);

protected:
    Vector3 m_right;
    Vector3 m_up;
    Vector3 m_look;
    Vector3 m_position;
    float m_vertical_viewing_angle;
    float m_horizontal_viewing_angle;
    Matrix m_view;
    Matrix m_projection;
    float m_backplane_z = 1.0f;
    float m_frontplane_z = 0.0f;
};
