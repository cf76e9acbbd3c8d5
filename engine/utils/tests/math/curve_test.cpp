/*
 * Checks a curve type that holds knots, each a value at a position t, and evaluates between them
 * with the Catmull-Rom formula. Each test builds its curves through the local helper. The tests
 * then compare get_curve against hand-traced numbers, against wrapped t after set_loop, and
 * against itself across any order of calls. They also cover per-component vector results and the
 * refusal of knot indexes past the end.
 */
#include "math/curve.h"

#include "log_capture.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

Curve_float curve_of(const std::vector<float>& t_values, const std::vector<float>& values)
{
    Curve_float curve;
    // The count comes from the values alone, so callers must pass a t list of the same length. The
    // last test shows set_knots refusing a count that the values cannot fill.
    curve.set_knots(static_cast<unsigned>(values.size()), values, t_values);
    return curve;
}

} // namespace

TEST(Curve, values_against_hand_computed_catmull_rom)
{
    // The 0.625 at t = 0.5 follows if the point before the first knot is mirrored to 2*0 - 1 = -1.
    // With P = -1, 0, 1, 0 and u = 0.5 the formula gives 0.5 * (0 + 1 + 0.5 - 0.25) = 0.625. With
    // knots at 0, 1, 3, t = 2 is the middle of the segment [1, 3], so u = 0.5 there as well.
    const struct
    {
        std::vector<float> t_values;
        std::vector<float> values;
        float t;
        float expected;
    } cases[] = {
        // Two knots: the extrapolated ends make a straight line, also outside.
        {{0, 1}, {0, 10}, 0.5f, 5.0f},
        {{0, 1}, {0, 10}, 1.0f, 10.0f},
        {{0, 1}, {0, 10}, 2.0f, 20.0f},
        {{0, 1}, {0, 10}, -1.0f, -10.0f},
        // Through every knot; between them 0.5 (-P0 + 3P1 - 3P2 + P3) u^3 + ...
        {{0, 1, 2}, {0, 1, 0}, 1.0f, 1.0f},
        {{0, 1, 2}, {0, 1, 0}, 0.5f, 0.625f},
        {{0, 1, 2}, {0, 1, 0}, 1.5f, 0.625f},
        {{0, 1, 2, 3}, {0, 1, 4, 9}, 1.5f, 2.25f},
        {{0, 1, 2, 3}, {0, 1, 4, 9}, 0.5f, 0.375f},
        // Uneven knot spacing: u runs over each segment's own length.
        {{0, 1, 3}, {0, 1, 0}, 2.0f, 0.625f},
        // One knot is constant; no knots give zero.
        {{4}, {7}, -3.0f, 7.0f},
        {{}, {}, 1.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        Curve_float curve = curve_of(c.t_values, c.values);
        EXPECT_FLOAT_EQ(curve.get_curve(c.t), c.expected) << "t = " << c.t << ", knots " << c.values.size();
    }
}

TEST(Curve, looping_wraps_t_into_the_range)
{
    Curve_float curve = curve_of({0, 1, 2, 3}, {0, 1, 4, 9});
    const float at_one = curve.get_curve(1.0f);
    const float at_two = curve.get_curve(2.0f);
    const float at_half = curve.get_curve(0.5f);

    // With the loop set to [0, 2), t = 5 wraps by whole periods of 2 down to 1, and t = -1.5 wraps
    // up to 0.5. The values must therefore match those sampled before looping.
    ASSERT_TRUE(curve.set_loop(0, 2));
    EXPECT_FLOAT_EQ(curve.get_curve(5.0f), at_one);
    EXPECT_FLOAT_EQ(curve.get_curve(-1.5f), at_half);
    // Over [1, 3) the period is again 2, so 4 lands on 2.
    ASSERT_TRUE(curve.set_loop(1, 3));
    EXPECT_FLOAT_EQ(curve.get_curve(4.0f), at_two);

    Log_capture capture;
    // An empty loop range is refused and reported through the assertion log, and the test goes on.
    EXPECT_FALSE(curve.set_loop(2, 2));
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"Assertion failed! (end > start)."});
}

TEST(Curve, any_order_of_evaluation_gives_the_same_values)
{
    const std::vector<float> t_values = {0, 0.5f, 1, 2, 2.5f, 4, 7};
    const std::vector<float> values = {3, -1, 2, 8, 0, 5, 1};
    Curve_float walked = curve_of(t_values, values);
    std::vector<float> forward;
    for (float t = -1.0f; t <= 8.0f; t += 0.25f)
        forward.push_back(walked.get_curve(t));

    // The indexes pick samples from the forward walk, 0 to 36 for t = -1 to 8. Visiting them out
    // of order on the same curve must give what a fresh curve and the forward walk gave, so no
    // state kept between calls may change a result.
    const int order[] = {36, 0, 18, 35, 1, 20, 19, 7, 30, 2, 33, 11, 25, 14, 5};
    for (int i : order)
    {
        Curve_float fresh = curve_of(t_values, values);
        // Multiples of 0.25 are exact in float, so this t equals the one the accumulating loop
        // reached at step i.
        const float t = -1.0f + 0.25f * i;
        EXPECT_FLOAT_EQ(walked.get_curve(t), fresh.get_curve(t)) << t;
        EXPECT_FLOAT_EQ(walked.get_curve(t), forward[i]) << t;
    }
}

TEST(Curve, vector_curves_evaluate_each_component)
{
    Curve_vector3 curve;
    // The y values are 10 plus ten times x, so y at 0.5 is 10 + 10 * 0.625 = 16.25. The z values
    // lie on a line, so z stays on it at -1.5.
    curve.set_knots(3, {Vector3(0, 10, -1), Vector3(1, 20, -2), Vector3(0, 10, -3)}, {0, 1, 2});
    const Vector3 value = curve.get_curve(0.5f);
    EXPECT_FLOAT_EQ(value.x, 0.625f);
    EXPECT_FLOAT_EQ(value.y, 16.25f);
    EXPECT_FLOAT_EQ(value.z, -1.5f);
    EXPECT_EQ(curve.get_knot_interpolant(1), Vector3(1, 20, -2));
    EXPECT_EQ(curve.get_knot_t(2), 2.0f);

    // Copies are independent.
    Curve_vector3 copy = curve;
    // Changing the original after copying checks that the copy holds its own knots.
    curve.set_knot(1, Vector3(5, 5, 5), 1);
    EXPECT_EQ(copy.get_knot_interpolant(1), Vector3(1, 20, -2));
    EXPECT_FLOAT_EQ(copy.get_curve(0.5f).y, 16.25f);
}

TEST(Curve, indexes_beyond_the_knots_are_refused)
{
    Curve_float curve = curve_of({0, 1}, {0, 10});
    Log_capture capture;
    // Index 2 is past the two knots. Each of the three calls logs one assertion, the reads give 0,
    // and the curve keeps its shape.
    EXPECT_FALSE(curve.set_knot(2, 5.0f, 3.0f));
    EXPECT_EQ(curve.get_knot_interpolant(2), 0.0f);
    EXPECT_EQ(curve.get_knot_t(2), 0.0f);
    EXPECT_EQ(capture.messages(), std::vector<std::string>(3, "Assertion failed! (index < m_count_knots)."));
    EXPECT_FLOAT_EQ(curve.get_curve(0.5f), 5.0f);

    // Three knots are asked for but only two values given, so the call is refused and the old two
    // knots stay.
    EXPECT_FALSE(curve.set_knots(3, {1.0f, 2.0f}, {0.0f, 1.0f, 2.0f}));
    EXPECT_EQ(curve.get_knot_count(), 2u);
}
