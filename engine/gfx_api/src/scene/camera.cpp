/*
 * Keeps a camera's basis vectors, position, viewing angles and planes, and the view and projection
 * matrices built from them; only the two setters rebuild the matrices, and every getter and
 * conversion works from what the last calls left. set_from_manifest reads a camera's floats and
 * calls both setters, projection first; the two are independent, so either order gives the same
 * camera.
 */
#include "scene/camera.h"

#include "config/config_file.h"
#include "core/assertion.h"

#include <cmath>

namespace {

// Pi / 2, so a new camera reports 90-degree viewing angles both ways until a projection is set.
constexpr float k_half_pi = 1.57079633f;

} // namespace

Camera::Camera() : m_vertical_viewing_angle(k_half_pi), m_horizontal_viewing_angle(k_half_pi) {}

void Camera::get_camera_transform_matrix(Matrix* out) const
{
    if (DATA_CHECK(out))
        *out = matrix_multiply(m_view, m_projection);
}

void Camera::set_camera_view_matrix(const Vector3& right, const Vector3& up, const Vector3& look,
                                    const Vector3& position)
{
    m_right = right;
    m_up = up;
    m_look = look;
    m_position = position;
    // The columns are right, up and look, and the last row subtracts the position's projections,
    // so a point gets (p - position) dotted with each axis: with position (0, 0, -10) and look (0,
    // 0, 1) the origin lands at camera z 10.
    m_view = Matrix(right.x, up.x, look.x, 0.0f,                                             //
                    right.y, up.y, look.y, 0.0f,                                             //
                    right.z, up.z, look.z, 0.0f,                                             //
                    -position.dot(right), -position.dot(up), -position.dot(look), 1.0f);
}

void Camera::set_camera_view_matrix_from_look_at(const Vector3& target, const Vector3& position, const Vector3& up)
{
    const Vector3 look = vector_normalize(target - position);
    const Vector3 right = vector_normalize(up.cross(look));
    // Up is rebuilt as look x right so the basis is orthogonal even when the given up is tilted:
    // look (0, 0, 1) and up (0, 1, 0) give right (1, 0, 0) and up (0, 1, 0).
    set_camera_view_matrix(right, look.cross(right), look, position);
}

void Camera::get_camera_view_matrix(Matrix* out) const
{
    if (DATA_CHECK(out))
        *out = m_view;
}

void Camera::set_camera_projection_matrix(float horizontal_angle, float vertical_angle, float backplane_z,
                                          float frontplane_z)
{
    m_horizontal_viewing_angle = horizontal_angle;
    m_vertical_viewing_angle = vertical_angle;
    m_backplane_z = backplane_z;
    m_frontplane_z = frontplane_z;
    // Clip z is depth_scale (z - front) and w is z, so z/w runs 0..1 between the planes: front 10
    // and back 110 give depth_scale 1.1, and z 110 maps to 110 = w. It needs backplane_z to differ
    // from frontplane_z.
    const float depth_scale = backplane_z / (backplane_z - frontplane_z);
    // 1 / tan(angle / 2) puts the view edges at x/w = ±1: for 90 degrees the scale is 1, so x = ±z
    // reaches the edges.
    m_projection = Matrix(1.0f / std::tan(horizontal_angle / 2), 0.0f, 0.0f, 0.0f, //
                          0.0f, 1.0f / std::tan(vertical_angle / 2), 0.0f, 0.0f,   //
                          0.0f, 0.0f, depth_scale, 1.0f,                           //
                          0.0f, 0.0f, -frontplane_z * depth_scale, 0.0f);
}

void Camera::get_camera_projection_matrix(Matrix* out) const
{
    if (DATA_CHECK(out))
        *out = m_projection;
}

float Camera::get_backplane_z() const
{
    return m_backplane_z;
}

float Camera::get_frontplane_z() const
{
    return m_frontplane_z;
}

float Camera::get_viewing_angle_hz() const
{
    return m_horizontal_viewing_angle;
}

float Camera::get_viewing_angle_vt() const
{
    return m_vertical_viewing_angle;
}

Vector3 Camera::get_right_vector() const
{
    return m_right;
}

Vector3 Camera::get_up_vector() const
{
    return m_up;
}

Vector3 Camera::get_look_vector() const
{
    return m_look;
}

Vector3 Camera::get_camera_position() const
{
    return m_position;
}

void Camera::screen_to_world(Vector4* out, const Vector4& in) const
{
    if (!DATA_CHECK(out))
        return;
    Matrix transform;
    get_camera_transform_matrix(&transform);
    Matrix inverse;
    if (matrix_invert(transform, inverse))
        *out = vector_transform(in, inverse);
}

void Camera::world_to_screen(Vector4* out, const Vector4& in) const
{
    if (!DATA_CHECK(out))
        return;
    Matrix transform;
    get_camera_transform_matrix(&transform);
    *out = vector_transform(in, transform);
}

void Camera::camera_to_screen(Vector4* out, const Vector4& in) const
{
    if (DATA_CHECK(out))
        *out = vector_transform(in, m_projection);
}

void Camera::set_from_manifest(Config_file& manifest, const std::string& id)
{
    // Keys are the camera id, a dot and the field: id "cam1" reads "cam1.backplane_z".
    auto value = [&](const char* key) { return manifest.get_value_float(id + "." + key); };
    set_camera_projection_matrix(value("horizontal_viewing_angle"), value("vertical_viewing_angle"),
                                 value("backplane_z"), value("frontplane_z"));
    const Vector3 look(value("look_x"), value("look_y"), value("look_z"));
    const Vector3 up(value("up_x"), value("up_y"), value("up_z"));
    const Vector3 position(value("pos_x"), value("pos_y"), value("pos_z"));
    set_camera_view_matrix(up.cross(look), up, look, position);
}
