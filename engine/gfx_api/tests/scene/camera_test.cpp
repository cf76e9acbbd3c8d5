/*
 * Tests the camera math of Camera and Adventure_camera: the defaults, view and projection matrices
 * built from vectors, from a look-at and from manifest keys, round trips from world to screen and
 * back, and how set_camera_range shows part of the picture across the whole screen. A shared
 * harbour camera and a list of points in front of it feed several tests. Small helpers return each
 * matrix by value and compare matrices element by element within a tolerance.
 */
#include "scene/adventure_camera.h"

#include "config/config_file.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr float k_pi = 3.14159265f;

// Compares all sixteen elements; the failure message names the element by its 1-based row and
// column, as in _11 or _31.
void expect_near(const Matrix& a, const Matrix& b, float tolerance)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(a.at(row, column), b.at(row, column), tolerance) << "element " << row + 1 << column + 1;
}

Vector4 point(const Vector3& p)
{
    return Vector4(p.x, p.y, p.z, 1.0f);
}

// Divides by w.
Vector3 projected(const Vector4& v)
{
    // A w of zero gives infinities, so only points with a nonzero w are passed here.
    return Vector3(v.x / v.w, v.y / v.w, v.z / v.w);
}

// A camera of a painted scene: 3 m up, looking down at the harbour floor, in
// centimetres, with a picture twice as wide as high.
template <typename Camera_type>
Camera_type harbour_camera()
{
    Camera_type camera;
    // The horizontal angle is 1.2 rad; the vertical angle makes tan(vt/2) half of tan(0.6), so the
    // picture is twice as wide as high. The back plane is 5000 and the front plane 50.
    camera.set_camera_projection_matrix(1.2f, 2 * std::atan(std::tan(0.6f) / 2), 5000.0f, 50.0f);
    // The first argument is the point looked at and the second the camera's position, as the
    // look-at test shows: the camera stands at (-200, -400, 300) and looks at (100, 600, 0) on the
    // floor.
    camera.set_camera_view_matrix_from_look_at(Vector3(100, 600, 0), Vector3(-200, -400, 300), Vector3(0, 0, 1));
    return camera;
}

Matrix transform_of(const Camera& camera)
{
    Matrix m;
    camera.get_camera_transform_matrix(&m);
    return m;
}

Matrix projection_of(const Camera& camera)
{
    Matrix m;
    camera.get_camera_projection_matrix(&m);
    return m;
}

Matrix view_of(const Camera& camera)
{
    Matrix m;
    camera.get_camera_view_matrix(&m);
    return m;
}

// World points in front of the harbour camera, spread over its view.
const Vector3 k_scene_points[] = {
    {100, 600, 0}, {-400, 200, 0}, {700, 900, 40}, {0, 100, 150}, {-900, 2500, 0}, {350, 300, 80}, {20, 4000, 600},
};

} // namespace

TEST(Camera, a_new_camera_changes_no_point)
{
    Camera camera;
    Adventure_camera adventure;
    for (const Camera* c : {static_cast<const Camera*>(&camera), static_cast<const Camera*>(&adventure)})
    {
        // An unset camera has identity view and projection, so the combined transform is the
        // identity and screen_to_world returns its input unchanged, w included.
        EXPECT_EQ(transform_of(*c), matrix_identity());
        Vector4 out;
        c->screen_to_world(&out, Vector4(3, -4, 0.5f, 2));
        EXPECT_EQ(out, Vector4(3, -4, 0.5f, 2));
        EXPECT_FLOAT_EQ(c->get_viewing_angle_hz(), k_pi / 2);
        EXPECT_FLOAT_EQ(c->get_viewing_angle_vt(), k_pi / 2);
        EXPECT_EQ(c->get_backplane_z(), 1.0f);
        EXPECT_EQ(c->get_frontplane_z(), 0.0f);
    }
}

TEST(Camera, view_and_projection_follow_the_vectors_and_planes)
{
    Camera camera;
    const Vector3 right(0, -1, 0), up(0, 0, 1), look(1, 0, 0), position(10, 20, 30);
    camera.set_camera_view_matrix(right, up, look, position);
    camera.set_camera_projection_matrix(k_pi / 2, k_pi / 3, 100.0f, 1.0f);

    // Camera space: x along right, y along up, z along look.
    const Vector4 in_camera = vector_transform(Vector3(15, 17, 32), view_of(camera));
    // The offset from the position is (5, -3, 2); its dot products with right, up and look are 3,
    // 2 and 5.
    EXPECT_NEAR(in_camera.x, 3, 1e-5f);
    EXPECT_NEAR(in_camera.y, 2, 1e-5f);
    EXPECT_NEAR(in_camera.z, 5, 1e-5f);
    EXPECT_EQ(camera.get_right_vector(), right);
    EXPECT_EQ(camera.get_camera_position(), position);

    // The x scale is 1/tan(pi/4) = 1 and the y scale 1/tan(pi/6); depth is scaled by back/(back -
    // front) = 100/99 and offset by -front times that, and the 1 in the fourth column copies
    // camera z into w.
    const Matrix expected(1, 0, 0, 0,                                     //
                          0, 1 / std::tan(k_pi / 6), 0, 0,                //
                          0, 0, 100.0f / 99.0f, 1,                        //
                          0, 0, -100.0f / 99.0f, 0);
    expect_near(projection_of(camera), expected, 1e-6f);

    // The front plane maps to depth 0, the back plane to w, and the edges of
    // the viewing angles to x/w = 1 and y/w = 1.
    Vector4 screen;
    camera.camera_to_screen(&screen, Vector4(0, 0, 1, 1));
    EXPECT_NEAR(screen.z, 0, 1e-6f);
    camera.camera_to_screen(&screen, Vector4(0, 0, 100, 1));
    EXPECT_NEAR(screen.z, screen.w, 1e-4f);
    // At depth 40, x = 40 lies on the edge of the horizontal half-angle pi/4, and y = 40 tan(pi/6)
    // on the edge of the vertical half-angle.
    camera.camera_to_screen(&screen, Vector4(40, 40 * std::tan(k_pi / 6), 40, 1));
    EXPECT_NEAR(screen.x / screen.w, 1, 1e-6f);
    EXPECT_NEAR(screen.y / screen.w, 1, 1e-6f);
}

TEST(Camera, look_at_builds_an_orthonormal_basis_towards_the_target)
{
    Camera camera;
    camera.set_camera_view_matrix_from_look_at(Vector3(0, 500, 0), Vector3(0, -500, 1000), Vector3(0, 0, 1));
    const Vector3 look = camera.get_look_vector();
    const Vector3 right = camera.get_right_vector();
    const Vector3 up = camera.get_up_vector();
    // From (0, -500, 1000) toward (0, 500, 0) the direction is (0, 1000, -1000), which normalises
    // to (0, √0.5, -√0.5).
    EXPECT_NEAR(look.y, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(look.z, -std::sqrt(0.5f), 1e-6f);
    // Seen along +y with z up, the engine's right hand points to -x.
    EXPECT_NEAR(right.x, -1, 1e-6f);
    EXPECT_NEAR(up.z, std::sqrt(0.5f), 1e-6f);
    // Fixes the engine's handedness: right must equal up cross look.
    EXPECT_NEAR(vector_length(up.cross(look) - right), 0, 1e-6f);

    // The target lies on the look axis at the length of (0, 1000, -1000), which is 1000√2.
    const Vector4 target = vector_transform(Vector3(0, 500, 0), view_of(camera));
    EXPECT_NEAR(target.x, 0, 1e-3f);
    EXPECT_NEAR(target.y, 0, 1e-3f);
    EXPECT_NEAR(target.z, 1000 * std::sqrt(2.0f), 1e-2f);
}

TEST(Camera, world_points_come_back_from_the_screen)
{
    Adventure_camera scrolled = harbour_camera<Adventure_camera>();
    // A partial range makes the round trip also pass through the adventure camera's extra scaling
    // and shift.
    scrolled.set_camera_range(0.3f, 0.8f, 0.1f, 0.9f);
    const Camera plain = harbour_camera<Camera>();
    for (const Camera* camera : {&plain, static_cast<const Camera*>(&scrolled)})
    {
        for (const Vector3& p : k_scene_points)
        {
            Vector4 screen;
            camera->world_to_screen(&screen, point(p));
            const Vector4 camera_space = vector_transform(p, view_of(*camera));
            // w equals the camera-space z because the projection's fourth column copies z into w.
            EXPECT_NEAR(screen.w, camera_space.z, 1e-2f) << "w is the depth along the look vector";
            Vector4 world;
            camera->screen_to_world(&world, screen);
            const Vector3 back = projected(world);
            EXPECT_NEAR(vector_length(back - p), 0, 0.05f) << p.x << "," << p.y << "," << p.z;
        }
    }
}

TEST(Camera, a_screen_point_finds_the_ground_under_it)
{
    const Camera camera = harbour_camera<Camera>();
    const struct
    {
        float x, y; // normalised device coordinates
    } pixels[] = {{0, 0}, {-0.9f, -0.8f}, {0.7f, -0.95f}, {0.5f, 0.2f}, {-0.3f, -0.1f}};
    for (const auto& pixel : pixels)
    {
        // The ray through the pixel, from the front to the back plane.
        Vector4 near_end, far_end;
        // Screen depths 0 and 1 give the points on the front and back planes along the ray through
        // the pixel.
        camera.screen_to_world(&near_end, Vector4(pixel.x, pixel.y, 0, 1));
        camera.screen_to_world(&far_end, Vector4(pixel.x, pixel.y, 1, 1));
        const Vector3 a = projected(near_end), b = projected(far_end);
        // The far end must lie below the floor so that the ray crosses z = 0 between the two ends.
        ASSERT_LT(b.z, 0) << "the ray reaches the ground";
        // Interpolates to z = 0 at the fraction a.z / (a.z - b.z); for example a.z = 250 and b.z =
        // -750 give a quarter of the way.
        const Vector3 ground = a + (b - a) * (a.z / (a.z - b.z));
        EXPECT_NEAR(ground.z, 0, 1e-3f);

        Vector4 screen;
        // Projecting the ground point again must land on the pixel it came from.
        camera.world_to_screen(&screen, point(ground));
        EXPECT_NEAR(screen.x / screen.w, pixel.x, 1e-4f);
        EXPECT_NEAR(screen.y / screen.w, pixel.y, 1e-4f);
    }
}

TEST(Adventure_camera, the_whole_range_is_the_plain_camera)
{
    const Camera plain = harbour_camera<Camera>();
    Adventure_camera adventure = harbour_camera<Adventure_camera>();
    // Before any set_camera_range the adventure camera's matrices equal the plain camera's
    // exactly, with tolerance 0.
    expect_near(projection_of(adventure), projection_of(plain), 0);
    expect_near(transform_of(adventure), transform_of(plain), 0);
    // A partial range followed by the full one must give back the plain transform, so a new range
    // replaces the old one rather than adding to it.
    adventure.set_camera_range(0.5f, 1, 0, 1);
    adventure.set_camera_range(0, 1, 0, 1);
    expect_near(transform_of(adventure), transform_of(plain), 1e-6f);
}

TEST(Adventure_camera, half_the_width_doubles_the_scale_and_shifts_by_a_quarter)
{
    Adventure_camera camera = harbour_camera<Adventure_camera>();
    // _11 is the horizontal scale; showing half the width must double it.
    const float full_scale = projection_of(camera)._11;
    camera.set_camera_range(0.5f, 1, 0, 1);
    EXPECT_NEAR(projection_of(camera)._11, 2 * full_scale, 1e-5f);

    Matrix shift;
    // _31 adds a multiple of camera z to x. The range 0.5..1 is centred a quarter of the width
    // right of the middle, and the full width at depth z is 2 tan(hz/2) z, so the shift is minus a
    // quarter of that.
    shift._31 = -2 * std::tan(camera.get_viewing_angle_hz() / 2) * 0.25f;
    // In row-vector order the adventure transform is the view, then the shift, then the scaled
    // projection.
    expect_near(transform_of(camera), matrix_multiply(matrix_multiply(view_of(camera), shift), projection_of(camera)),
                1e-6f);
}

TEST(Adventure_camera, a_range_shows_that_part_of_the_picture_across_the_screen)
{
    const Camera full = harbour_camera<Camera>();
    const struct
    {
        float hmin, hmax, vmin, vmax;
    } ranges[] = {{0, 1, 0, 1}, {0.5f, 1, 0, 1}, {0, 0.8f, 0.2f, 1}, {0.25f, 0.75f, 0.1f, 0.6f}, {0.37f, 1, 0, 0.5f}};
    for (const auto& range : ranges)
    {
        Adventure_camera camera = harbour_camera<Adventure_camera>();
        camera.set_camera_range(range.hmin, range.hmax, range.vmin, range.vmax);
        for (const Vector3& p : k_scene_points)
        {
            // Where the point lies in the whole picture, as fractions from the
            // left and from the bottom...
            Vector4 whole;
            full.world_to_screen(&whole, point(p));
            // Maps x/w from -1..1 to a fraction 0..1 of the width from the left; the next line
            // does the same for height from the bottom.
            const float from_left = (whole.x / whole.w + 1) / 2;
            const float from_bottom = (whole.y / whole.w + 1) / 2;
            // ...decides where it lies on a screen that shows the range.
            Vector4 screen;
            camera.world_to_screen(&screen, point(p));
            // Example: with the range 0.5..1, a point 0.75 from the left lands at 2 * 0.25 / 0.5 -
            // 1 = 0, the centre of the screen.
            EXPECT_NEAR(screen.x / screen.w, 2 * (from_left - range.hmin) / (range.hmax - range.hmin) - 1, 1e-4f);
            EXPECT_NEAR(screen.y / screen.w, 2 * (from_bottom - range.vmin) / (range.vmax - range.vmin) - 1, 1e-4f);
            EXPECT_NEAR(screen.z / screen.w, whole.z / whole.w, 1e-5f) << "depth does not depend on the range";
        }
    }
}

TEST(Camera, manifest_keys_give_the_projection_and_the_view)
{
    Config_file manifest;
    ASSERT_TRUE(manifest.read_buffer("[cameras]\n"
                                     "camera_list=\n"
                                     "camera=\n"
                                     "[camera]\n"
                                     "backplane_z=4000\n"
                                     "frontplane_z=20.5\n"
                                     "horizontal_viewing_angle=0.9\n"
                                     "vertical_viewing_angle=0.7\n"
                                     "look_x=0\nlook_y=0.8\nlook_z=-0.6\n"
                                     "up_x=0\nup_y=0.6\nup_z=0.8\n"
                                     "pos_x=150\npos_y=-900\npos_z=640\n"));
    Adventure_camera camera;
    // The second argument names the section whose angles, planes, look and up vectors and position
    // set the camera.
    camera.set_from_manifest(manifest, "camera");

    EXPECT_FLOAT_EQ(camera.get_viewing_angle_hz(), 0.9f);
    EXPECT_FLOAT_EQ(camera.get_viewing_angle_vt(), 0.7f);
    EXPECT_FLOAT_EQ(camera.get_backplane_z(), 4000.0f);
    EXPECT_FLOAT_EQ(camera.get_frontplane_z(), 20.5f);
    // The depth scale back/(back - front), as in the projection test.
    const float q = 4000.0f / (4000.0f - 20.5f);
    expect_near(projection_of(camera),
                Matrix(1 / std::tan(0.45f), 0, 0, 0, 0, 1 / std::tan(0.35f), 0, 0, 0, 0, q, 1, 0, 0, -20.5f * q, 0),
                1e-5f);

    // right = up x look = (0.6 * -0.6 - 0.8 * 0.8, 0, 0) = (-1, 0, 0).
    const Vector3 right = camera.get_right_vector();
    EXPECT_NEAR(right.x, -1, 1e-6f);
    EXPECT_NEAR(right.y, 0, 1e-6f);
    EXPECT_NEAR(right.z, 0, 1e-6f);
    const Vector3 position(150, -900, 640);
    const Vector3 up(0, 0.6f, 0.8f), look(0, 0.8f, -0.6f);
    // Columns hold right, up and look; the last row subtracts the position's projection on each,
    // so the position maps to the origin. The looser tolerance allows for positions near a
    // thousand units.
    expect_near(view_of(camera),
                Matrix(right.x, up.x, look.x, 0, right.y, up.y, look.y, 0, right.z, up.z, look.z, 0,
                       -position.dot(right), -position.dot(up), -position.dot(look), 1),
                1e-3f);
}
