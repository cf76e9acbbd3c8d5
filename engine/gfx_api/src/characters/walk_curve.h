#pragma once

#include "maps/routing.h"
#include "math/curve.h"
#include "math/math_types.h"

#include <vector>

class Area_map;

// The curve a character walks along: a Catmull-Rom curve through samples of
// its path on the ground plane (z is 0), at most 40 world units apart, with
// each sample's knot at its distance along the path. The curve passes
// through every sample, so a path pulled straight past an obstacle stays
// clear of it, and its parameter is close to the distance walked.
class Walk_curve
{
public:
    // Samples the polyline through `points`: each segment into
    // max(1, trunc(length / 40)) equal parts, then the last point. Needs at
    // least one point.
    void build(const std::vector<Vector3>& points);
    // The same through the world points of a routed path's cells on the
    // collision map, from `start` (the walker's position) instead of the
    // first cell, and to `end` instead of the last one when given. Needs at
    // least one cell.
    void build_from_path(const std::vector<Routing::Cell>& path, const Area_map& map, const Vector3& start,
                         const Vector3* end);

    // The last knot: the length of the sampled path.
    float get_length() const { return m_length; }
    int get_sample_count() const { return static_cast<int>(m_curve.get_knot_count()); }
    Vector3 point_at(float t) { return m_curve.get_curve(t); }

    // The parameter step from `t` (whose point is `start`) that moves the
    // point `distance` units on, in a straight line, found by bisection over
    // [0, length]; accurate to 0.001 units or parameter. `reached` is the
    // point at t + step.
    float step_for_distance(float t, const Vector3& start, float distance, Vector3& reached);
    // The unit direction of travel at `t` (whose point is `here`): towards
    // the point 1 unit ahead (from 1 unit back at the end). Zero on a curve
    // of no length.
    Vector3 direction_at(float t, const Vector3& here);

private:
    Curve<Vector3> m_curve;
    float m_length = 0.0f;
};
