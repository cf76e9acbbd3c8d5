/*
 * Tests the engine's matrix and vector helpers. It covers ground-plane headings from get_dir, the
 * meaning of a matrix's rows, and row-vector transforms and products. It also covers general and
 * affine inversion, including their failure on singular input, plus small vector operations and
 * the rotation of positions about a vertical axis. The placement helper builds the matrices that
 * several tests share.
 */
#include "math/math_types.h"

#include "log_capture.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr float k_pi = 3.14159265f;

// Compares all sixteen entries within the tolerance and names the failing row and column.
void expect_near(const Matrix& a, const Matrix& b, float tolerance = 1e-5f)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(a.at(row, column), b.at(row, column), tolerance) << row << "," << column;
}

// Turns by `angle` about z, scales by `scale` and moves to `position`.
Matrix placement(float angle, float scale, const Vector3& position)
{
    const float c = std::cos(angle) * scale;
    const float s = std::sin(angle) * scale;
    // Rows one and two are the turned and scaled x and y axes, row three is the scaled z axis and
    // row four is the position, matching the row-vector convention tested below.
    return Matrix(c, s, 0, 0, -s, c, 0, 0, 0, 0, scale, 0, position.x, position.y, position.z, 1);
}

} // namespace

TEST(Math_types, headings_in_the_ground_plane)
{
    const struct
    {
        float x1, y1;
        float expected;
    } cases[] = {
        {1, 0, 0.0f},          {0, 1, k_pi / 2},      {-1, 0, k_pi},    {0, -1, 3 * k_pi / 2},
        {1, 1, k_pi / 4},      {1, -1, 7 * k_pi / 4}, {0, 0, 0.0f},
    };
    // Headings run counterclockwise from the +x axis in [0, 2 pi), and the zero vector gives 0.
    for (const auto& c : cases)
        EXPECT_NEAR(get_dir(0, 0, c.x1, c.y1), c.expected, 1e-6f) << c.x1 << "," << c.y1;
    // Going from (5, 5) to (5, 4) points along -y, so the heading is 3 pi / 2.
    EXPECT_NEAR(get_dir(5, 5, 5, 4), 3 * k_pi / 2, 1e-6f);

    // Just below the x axis the heading stays below 2 pi.
    const float almost_full = get_dir(0, 0, 1, -1e-8f);
    EXPECT_GE(almost_full, 0.0f);
    EXPECT_LT(almost_full, 6.2831855f);
}

TEST(Math_types, rows_are_the_axes_and_position_of_a_placement)
{
    // cos(pi / 2) is not exactly 0 in float, so the turned components are compared with a
    // tolerance. With scale 2 the front row is about (0, 2, 0) and the right row about (-2, 0, 0).
    const Matrix m = placement(k_pi / 2, 2.0f, Vector3(3, 4, 5));
    EXPECT_NEAR(m.front_vector().y, 2.0f, 1e-6f);
    EXPECT_NEAR(m.right_vector().x, -2.0f, 1e-6f);
    EXPECT_EQ(m.up_vector(), Vector3(0, 0, 2));
    EXPECT_EQ(m.translation(), Vector3(3, 4, 5));
    // The heading of the front row equals the placement angle.
    EXPECT_NEAR(get_dir(0, 0, m.front_vector().x, m.front_vector().y), k_pi / 2, 1e-6f);
    EXPECT_EQ(Matrix(), matrix_identity());
}

TEST(Math_types, points_transform_as_row_vectors)
{
    const Matrix move = placement(0, 1, Vector3(10, 20, 30));
    const Matrix scale = placement(0, 2, Vector3());
    // Moved first, then scaled.
    const Vector4 p = vector_transform(Vector3(1, 2, 3), matrix_multiply(move, scale));
    EXPECT_EQ(p, Vector4(22, 44, 66, 1));

    Matrix projective;
    // Setting _34 to 1 and _44 to 0 makes w equal to z, here 8, and transform divides by it: (2,
    // 4, 8) / 8.
    projective._34 = 1;
    projective._44 = 0;
    Vector3 point(2, 4, 8);
    point.transform(projective);
    EXPECT_EQ(point, Vector3(0.25f, 0.5f, 1.0f));
    // With w = 0 the translation row drops out, so directions pass through unchanged.
    EXPECT_EQ(vector_transform(Vector4(1, 1, 1, 0), move), Vector4(1, 1, 1, 0));
}

TEST(Math_types, inverses_undo_the_transform)
{
    const Matrix affine = placement(0.7f, 1.5f, Vector3(3, -4, 5));
    Matrix general;
    Matrix fast;
    ASSERT_TRUE(matrix_invert(affine, general));
    // matrix_invert_h is checked only on an affine matrix, where it must agree with the general
    // inverse.
    ASSERT_TRUE(matrix_invert_h(affine, fast));
    expect_near(matrix_multiply(affine, general), Matrix());
    expect_near(fast, general);

    Matrix projection(1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.01f, 1, 0, 0, -0.101f, 0);
    ASSERT_TRUE(matrix_invert(projection, general));
    expect_near(matrix_multiply(general, projection), Matrix());
    // The lower right block gives 1.01 * 0 - 1 * (-0.101) = 0.101, which is then multiplied by the
    // diagonal entries 1.5 and 2.
    EXPECT_NEAR(matrix_determinant(projection), 1.5f * 2 * 0.101f, 1e-6f);

    Log_capture capture;
    Matrix singular = affine;
    // A zero third row makes the determinant 0. Both inverses must then return false, leave the
    // output as it was, and each log one assertion.
    singular._31 = singular._32 = singular._33 = 0;
    Matrix untouched(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
    EXPECT_FALSE(matrix_invert(singular, untouched));
    EXPECT_FALSE(matrix_invert_h(singular, untouched));
    EXPECT_EQ(untouched._11, 2.0f);
    EXPECT_EQ(capture.messages(), std::vector<std::string>(2, "Assertion failed! (determinant != 0.0f)."));
}

TEST(Math_types, vector_helpers)
{
    EXPECT_EQ(vector_cross_product(Vector3(1, 0, 0), Vector3(0, 1, 0)), Vector3(0, 0, 1));
    EXPECT_EQ(Vector3(0, 1, 0).cross(Vector3(1, 0, 0)), Vector3(0, 0, -1));
    EXPECT_EQ(vector_dot_product(Vector3(1, 2, 3), Vector3(4, -5, 6)), 12.0f);
    EXPECT_EQ(Vector3(1, 2, 3).dot(Vector3(1, 1, 1)), 6.0f);
    EXPECT_EQ(vector_length(Vector3(3, 4, 12)), 13.0f);
    EXPECT_EQ(vector_normalize(Vector3(0, 3, 4)), Vector3(0, 0.6f, 0.8f));
    // The zero vector normalizes to the zero vector.
    EXPECT_EQ(vector_normalize(Vector3()), Vector3());
    Vector3 v(0, 0, -2);
    v.normalize();
    EXPECT_EQ(v, Vector3(0, 0, -1));
    EXPECT_EQ(vector_multiply(Vector3(1, -2, 3), 2), Vector3(2, -4, 6));
    EXPECT_EQ(vector_substract(Vector3(5, 5, 5), Vector3(1, 2, 3)), Vector3(4, 3, 2));
    EXPECT_FLOAT_EQ(to_radian(180), k_pi);
    EXPECT_FLOAT_EQ(to_degree(k_pi / 2), 90);
}

TEST(Math_types, rotated_positions_turn_about_the_vertical_through_the_center)
{
    // The offset (1, 0) from the center turns a quarter turn to (0, 1), giving (1, 2), and the
    // height is kept.
    const Vector3 turned = calc_rotated_pos(Vector3(2, 1, 5), Vector3(1, 1, 0), k_pi / 2);
    EXPECT_NEAR(turned.x, 1, 1e-6f);
    EXPECT_NEAR(turned.y, 2, 1e-6f);
    EXPECT_EQ(turned.z, 5);
    // Turning by an angle adds it to the heading seen from the center.
    const Vector3 center(-3, 2, 0);
    const Vector3 start(1, 3, 0);
    const Vector3 moved = calc_rotated_pos(start, center, 1.0f);
    // The start sits at offset (4, 1) from the center, a heading near 0.245, so adding 1 stays
    // below 2 pi and needs no wrap.
    EXPECT_NEAR(get_dir(center.x, center.y, moved.x, moved.y), get_dir(center.x, center.y, start.x, start.y) + 1.0f,
                1e-5f);
    EXPECT_NEAR(vector_length(moved - center), vector_length(start - center), 1e-5f);
}
