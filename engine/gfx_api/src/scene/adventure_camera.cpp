/*
 * Makes the background camera follow the scrolled part of a wide picture. The range scales the
 * projection and shifts its centre, and each setter rescales, so the range holds whatever order
 * they are called in.
 */
#include "scene/adventure_camera.h"

#include "core/assertion.h"

#include <cmath>

void Adventure_camera::get_camera_transform_matrix(Matrix* out) const
{
    if (!DATA_CHECK(out))
        return;
    // Shifts camera-space x and y in proportion to depth, which moves the
    // centre of the range onto the axis of the narrowed view.
    Matrix shift;
    // A range centred on 0.5 gives no shift. The range (0.5, 1) has its centre at 0.75 and shifts
    // x by -0.5 tan(h/2) per unit of depth.
    shift._31 = -2.0f * std::tan(m_horizontal_viewing_angle / 2) * ((m_hmin + m_hmax) / 2 - 0.5f);
    shift._32 = -2.0f * std::tan(m_vertical_viewing_angle / 2) * ((m_vmin + m_vmax) / 2 - 0.5f);
    *out = matrix_multiply(matrix_multiply(m_view, shift), m_projection);
}

void Adventure_camera::set_camera_projection_matrix(float horizontal_angle, float vertical_angle, float backplane_z,
                                                    float frontplane_z)
{
    Camera::set_camera_projection_matrix(horizontal_angle, vertical_angle, backplane_z, frontplane_z);
    scale_projection_to_range();
}

void Adventure_camera::set_camera_range(float hmin, float hmax, float vmin, float vmax)
{
    m_hmin = hmin;
    m_hmax = hmax;
    m_vmin = vmin;
    m_vmax = vmax;
    scale_projection_to_range();
}

void Adventure_camera::scale_projection_to_range()
{
    // The full range keeps 1 / tan(half angle); a range half as wide doubles it.
    m_projection._11 = 1.0f / (std::tan(m_horizontal_viewing_angle / 2) * (m_hmax - m_hmin));
    m_projection._22 = 1.0f / (std::tan(m_vertical_viewing_angle / 2) * (m_vmax - m_vmin));
}
