/*
 * Checks Walk_curve, which turns a list of path points into a curve on the ground plane, measured
 * by length along it. build sets the samples and the total length, and point_at maps a length to a
 * point with z set to 0. step_for_distance finds how far along the curve lies a given
 * straight-line distance, and direction_at gives the heading at a length. A doubled single point
 * must still give a usable curve.
 */
#include "characters/walk_curve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

float distance(const Vector3& a, const Vector3& b)
{
    // Uses x and y only, to match the curve's flat points.
    return std::hypot(b.x - a.x, b.y - a.y);
}

} // namespace

TEST(Walk_curve, SamplesEachSegmentEvery40UnitsAndPassesThroughThem)
{
    // 100 units: 2 parts; 30 units: 1 part; then the end point.
    Walk_curve curve;
    // Input z values of 5, 7 and 0 are dropped, so every point the curve returns has z equal to 0.
    curve.build({Vector3(0, 0, 5), Vector3(100, 0, 7), Vector3(100, 30, 0)});
    EXPECT_EQ(curve.get_sample_count(), 4);
    EXPECT_FLOAT_EQ(curve.get_length(), 130.0f);
    const Vector3 expected[] = {Vector3(0, 0, 0), Vector3(50, 0, 0), Vector3(100, 0, 0), Vector3(100, 30, 0)};
    // Cumulative lengths: 50 and 100 along the first segment, then 100 + 30 = 130 at the end.
    const float knots[] = {0, 50, 100, 130};
    for (int i = 0; i < 4; ++i)
    {
        const Vector3 p = curve.point_at(knots[i]);
        EXPECT_NEAR(p.x, expected[i].x, 1e-3) << i;
        EXPECT_NEAR(p.y, expected[i].y, 1e-3) << i;
        EXPECT_EQ(p.z, 0.0f);
    }
}

TEST(Walk_curve, RepeatedPointsStillGiveIncreasingKnots)
{
    // A one-cell path doubled, as a walk order makes it.
    Walk_curve curve;
    curve.build({Vector3(10, 20, 0), Vector3(10, 20, 0)});
    EXPECT_EQ(curve.get_sample_count(), 2);
    // Two equal points give a length of 0.0001 rather than 0, so the last knot still lies beyond
    // the first.
    EXPECT_FLOAT_EQ(curve.get_length(), 0.0001f);
    EXPECT_NEAR(curve.point_at(curve.get_length()).x, 10.0f, 1e-4);
}

TEST(Walk_curve, StepsCoverTheAskedDistance)
{
    Walk_curve curve;
    curve.build({Vector3(0, 0, 0), Vector3(400, 0, 0), Vector3(400, 400, 0), Vector3(0, 600, 0)});
    float t = 0;
    int steps = 0;
    // Stops 10 units short of the end so that every step can cover the full 7.5 units.
    for (; t < curve.get_length() - 10; ++steps)
    {
        const Vector3 before = curve.point_at(t);
        Vector3 reached;
        const float step = curve.step_for_distance(t, before, 7.5f, reached);
        t += step;
        EXPECT_NEAR(distance(before, curve.point_at(t)), 7.5f, 0.0011f) << "at " << t;
        EXPECT_NEAR(distance(reached, curve.point_at(t)), 0.0f, 1e-4);
    }
    EXPECT_GT(steps, 100);
    Vector3 reached;
    // A zero or NaN distance gives a step of 0, so t does not move.
    EXPECT_EQ(curve.step_for_distance(10, curve.point_at(10), 0.0f, reached), 0.0f);
    EXPECT_EQ(curve.step_for_distance(10, curve.point_at(10), std::nanf(""), reached), 0.0f);
    // Asked past the end: the whole curve is all there is.
    EXPECT_NEAR(curve.step_for_distance(0, curve.point_at(0), 1e9f, reached), curve.get_length(), 0.001f);
}

TEST(Walk_curve, DirectionLooksOneUnitAhead)
{
    Walk_curve curve;
    curve.build({Vector3(0, 0, 0), Vector3(0, 200, 0)});
    const Vector3 start = curve.direction_at(0, curve.point_at(0));
    EXPECT_NEAR(start.x, 0.0f, 1e-4);
    EXPECT_NEAR(start.y, 1.0f, 1e-4);
    const Vector3 end = curve.direction_at(curve.get_length(), curve.point_at(curve.get_length()));
    EXPECT_NEAR(end.y, 1.0f, 1e-4);
    Walk_curve point;
    point.build({Vector3(3, 3, 0), Vector3(3, 3, 0)});
    // A curve of zero length gives a zero direction, not a NaN.
    const Vector3 none = point.direction_at(0, point.point_at(0));
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
}
