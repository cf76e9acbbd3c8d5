/*
 * Samples a polyline of ground points into a Catmull-Rom curve whose parameter follows the
 * distance along it. The walker then asks it two things each step: which parameter step covers a
 * given ground distance, and which way the curve heads. Heights are dropped throughout, so every
 * length is measured in x and y only.
 */
#include "characters/walk_curve.h"

#include "maps/area_map.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float k_samples_per_unit = 0.025f;
constexpr float k_smallest_knot_step = 0.0001f;
constexpr float k_tolerance = 0.001f;

float ground_distance(const Vector3& a, const Vector3& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

void Walk_curve::build(const std::vector<Vector3>& points)
{
    std::vector<Vector3> samples;
    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        const Vector3 from(points[i].x, points[i].y, 0.0f);
        const Vector3 to(points[i + 1].x, points[i + 1].y, 0.0f);
        // Each segment adds only its own start, e.g. a 100-unit segment gives trunc(2.5) = 2
        // parts, at 0 and at 50, while a 30-unit one still gives 1.
        const int parts = std::max(1, static_cast<int>(ground_distance(from, to) * k_samples_per_unit));
        for (int j = 0; j < parts; ++j)
            samples.push_back(from + (to - from) * (static_cast<float>(j) / static_cast<float>(parts)));
    }
    if (!points.empty())
        samples.emplace_back(points.back().x, points.back().y, 0.0f);

    std::vector<float> knots(samples.size());
    for (size_t i = 1; i < samples.size(); ++i)
        knots[i] = knots[i - 1] + std::max(ground_distance(samples[i - 1], samples[i]), k_smallest_knot_step);
    m_curve.set_knots(static_cast<unsigned>(samples.size()), samples, knots);
    m_length = knots.empty() ? 0.0f : knots.back();
}

void Walk_curve::build_from_path(const std::vector<Routing::Cell>& path, const Area_map& map, const Vector3& start,
                                 const Vector3* end)
{
    std::vector<Vector3> points(path.size());
    for (size_t i = 0; i < path.size(); ++i)
        map.to_world(path[i].x, path[i].y, points[i].x, points[i].y);
    if (points.empty())
        return;
    // The walker's own position replaces its cell's world point, so the curve starts where the
    // character stands.
    points.front() = start;
    if (end)
        points.back() = *end;
    build(points);
}

float Walk_curve::step_for_distance(float t, const Vector3& start, float distance, Vector3& reached)
{
    // `reached` may be `start` itself.
    const Vector3 from = start;
    reached = from;
    if (!(distance > 0.0f))
        return 0.0f;
    // The parameter is close to the distance, so the first guess is the distance itself, capped at
    // the length.
    float low = 0.0f, high = m_length, step = std::min(distance, m_length);
    for (;;)
    {
        reached = m_curve.get_curve(t + step);
        const float moved = ground_distance(from, reached);
        // Besides a match, the search stops once the step sits on either bound, e.g. when the
        // distance runs past the curve's end.
        if (std::fabs(moved - distance) < k_tolerance || std::fabs(step - low) < k_tolerance ||
            std::fabs(step - high) < k_tolerance)
            return step;
        if (moved < distance)
            low = step;
        else
            high = step;
        step = (low + high) / 2.0f;
    }
}

Vector3 Walk_curve::direction_at(float t, const Vector3& here)
{
    if (m_length <= 0.0f)
        return Vector3();
    Vector3 a = here, b;
    // Within the last unit, the chord from length - 1 to length stands in, so the direction stays
    // defined up to the end.
    if (t + 1.0f <= m_length)
        b = m_curve.get_curve(t + 1.0f);
    else
        a = m_curve.get_curve(m_length - 1.0f), b = m_curve.get_curve(m_length);
    const float length = ground_distance(a, b);
    if (length <= 0.0f)
        return Vector3();
    return Vector3((b.x - a.x) / length, (b.y - a.y) / length, 0.0f);
}
