#pragma once

#include "scene/camera.h"

// The camera of a pre-rendered background. Its angles span the whole picture
// (the full view window); the camera range narrows the projection to the part
// of the picture on screen, so that a scrolled wide background still lines up
// with the 3-D scene. The range is given as fractions of the full window:
// horizontally from the left edge, vertically from the bottom edge.
class Adventure_camera : public Camera
{
public:
    // view x shift x projection, where the shift moves the centre of the
    // range to the centre of the screen (in proportion to depth).
    void get_camera_transform_matrix(Matrix* out) const override;
    // As the plain camera's, with the view window scaled down to the range.
    void set_camera_projection_matrix(float horizontal_angle, float vertical_angle, float backplane_z,
                                      float frontplane_z) override;

    // Stores the range and rescales the projection to it; (0, 1, 0, 1) is the
    // whole picture.
    void set_camera_range(float hmin, float hmax, float vmin, float vmax);

private:
    void scale_projection_to_range();

    float m_hmin = 0.0f;
    float m_hmax = 1.0f;
    float m_vmin = 0.0f;
    float m_vmax = 1.0f;
};
