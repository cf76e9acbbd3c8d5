#pragma once

#include "core/assertion.h"
#include "math/math_types.h"

#include <cmath>
#include <vector>

// Keyed animation values: knots (t, value) joined by a uniform Catmull-Rom
// spline through the values. Beyond the first and last knot the curve goes on
// along the end segments, whose outer control points are extrapolated
// linearly. With a loop range, t wraps into [start, end) first. Values are
// held as four-float lanes, so that one evaluation is a few vector
// multiply-adds for every value type. Knot parameters must increase.
//
// Evaluation remembers the segment it found and searches from there next
// time, so walking t slowly forward costs constant time. That is why
// get_curve is not const: one curve is used by one thread at a time.
template <typename T>
class Curve
{
public:
    // Replaces all knots by `count` knots at t = 0 with zero values.
    void set_knot_count(unsigned count)
    {
        m_values.assign(count + 2, Lanes{});
        m_t.assign(count, 0.0f);
        m_count_knots = count;
        m_cached_segment = 0;
    }

    // Refused (logged, false) for an index not below the knot count.
    bool set_knot(unsigned index, const T& value, float t)
    {
        if (!DATA_CHECK(index < m_count_knots))
            return false;
        m_t[index] = t;
        m_values[index + 1] = to_lanes(value);
        if (m_count_knots >= 2)
        {
            const unsigned n = m_count_knots;
            if (index <= 1)
                m_values[0] = extrapolate(m_values[1], m_values[2]);
            if (index + 2 >= n)
                m_values[n + 1] = extrapolate(m_values[n], m_values[n - 1]);
        }
        return true;
    }

    // The first `count` entries of both sequences become the knots; refused
    // (logged, false, knots unchanged) when either sequence is shorter.
    bool set_knots(unsigned count, const std::vector<T>& values, const std::vector<float>& t_values)
    {
        if (!DATA_CHECK(values.size() >= count && t_values.size() >= count))
            return false;
        set_knot_count(count);
        for (unsigned i = 0; i < count; ++i)
            set_knot(i, values[i], t_values[i]);
        return true;
    }

    unsigned get_knot_count() const { return m_count_knots; }

    // Refused (logged; a zero value) for an index not below the knot count.
    T get_knot_interpolant(unsigned index) const
    {
        if (!DATA_CHECK(index < m_count_knots))
            return from_lanes(Lanes{});
        return from_lanes(m_values[index + 1]);
    }

    // Refused (logged; 0) for an index not below the knot count.
    float get_knot_t(unsigned index) const
    {
        if (!DATA_CHECK(index < m_count_knots))
            return 0.0f;
        return m_t[index];
    }

    // Refused (logged, false, looping unchanged) for an empty range.
    bool set_loop(float start, float end)
    {
        if (!DATA_CHECK(end > start))
            return false;
        m_looping = true;
        m_loop_start = start;
        m_loop_end = end;
        return true;
    }

    T get_curve(float t)
    {
        if (m_count_knots == 0)
            return from_lanes(Lanes{});
        if (m_count_knots == 1)
            return from_lanes(m_values[1]);
        if (m_looping)
        {
            const float length = m_loop_end - m_loop_start;
            t -= length * std::floor((t - m_loop_start) / length);
        }

        const unsigned s = find_segment(t);
        const float u = (t - m_t[s]) / (m_t[s + 1] - m_t[s]);
        const float u2 = u * u;
        const float u3 = u2 * u;
        const Lanes& p0 = m_values[s];
        const Lanes& p1 = m_values[s + 1];
        const Lanes& p2 = m_values[s + 2];
        const Lanes& p3 = m_values[s + 3];
        Lanes result;
        for (int lane = 0; lane < 4; ++lane)
            result.v[lane] = 0.5f * ((-p0.v[lane] + 3.0f * p1.v[lane] - 3.0f * p2.v[lane] + p3.v[lane]) * u3 +
                                     (2.0f * p0.v[lane] - 5.0f * p1.v[lane] + 4.0f * p2.v[lane] - p3.v[lane]) * u2 +
                                     (-p0.v[lane] + p2.v[lane]) * u + 2.0f * p1.v[lane]);
        return from_lanes(result);
    }

private:
    struct alignas(16) Lanes
    {
        float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    };

    static Lanes extrapolate(const Lanes& end, const Lanes& inner)
    {
        Lanes result;
        for (int lane = 0; lane < 4; ++lane)
            result.v[lane] = 2.0f * end.v[lane] - inner.v[lane];
        return result;
    }

    static Lanes to_lanes(float value)
    {
        Lanes lanes;
        lanes.v[0] = value;
        return lanes;
    }

    static Lanes to_lanes(const Vector3& value)
    {
        Lanes lanes;
        lanes.v[0] = value.x;
        lanes.v[1] = value.y;
        lanes.v[2] = value.z;
        return lanes;
    }

    static T from_lanes(const Lanes& lanes);

    // The segment s with t[s] <= t < t[s + 1], searched from the cached one;
    // before the first knot segment 0, after the last segment count - 2.
    unsigned find_segment(float t)
    {
        const unsigned cached = m_cached_segment;
        unsigned high = m_count_knots - 2;
        if (cached + 1 < m_count_knots && t < m_t[cached + 1])
            high = cached;
        unsigned low = t >= m_t[cached] ? cached : 0;
        while (low < high)
        {
            const unsigned mid = (low + high) / 2;
            if (t < m_t[mid + 1])
                high = mid;
            else
                low = mid + 1;
        }
        m_cached_segment = low;
        return low;
    }

    // Entry i + 1 holds knot i; entries 0 and count + 1 are the extrapolated ends.
    std::vector<Lanes> m_values;
    std::vector<float> m_t;
    unsigned m_count_knots = 0;
    unsigned m_cached_segment = 0;
    bool m_looping = false;
    float m_loop_start = 0.0f;
    float m_loop_end = 0.0f;
};

template <>
inline float Curve<float>::from_lanes(const Lanes& lanes)
{
    return lanes.v[0];
}

template <>
inline Vector3 Curve<Vector3>::from_lanes(const Lanes& lanes)
{
    return Vector3(lanes.v[0], lanes.v[1], lanes.v[2]);
}

using Curve_float = Curve<float>;
using Curve_vector3 = Curve<Vector3>;
