// The geometry of model shadows: the light's projection of a model's box
// and the volume the box sweeps away from the light.

#include "render/adventure_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// The box both tests use, from (-20, 10, 0) to (30, 40, 90), with a different length on each axis.
const Vector3 k_min(-20, 10, 0), k_max(30, 40, 90);

// Whether p lies in the solid the box sweeps along d over 0..10000.
bool inside_sweep(const Vector3& p, const Vector3& d)
{
    // [low, high] is the range of sweep distances t for which p - t*d lies in the box; it starts
    // as the whole sweep and each axis narrows it.
    double low = 0.0, high = 10000.0;
    const float pv[3] = {p.x, p.y, p.z}, dv[3] = {d.x, d.y, d.z};
    const float lo[3] = {k_min.x, k_min.y, k_min.z}, hi[3] = {k_max.x, k_max.y, k_max.z};
    for (int axis = 0; axis < 3; ++axis)
    {
        // With no motion along an axis, p must already lie within the box's extent on that axis,
        // whatever t is.
        if (dv[axis] == 0.0f)
        {
            if (pv[axis] < lo[axis] || pv[axis] > hi[axis])
                return false;
            continue;
        }
        double a = (pv[axis] - hi[axis]) / dv[axis], b = (pv[axis] - lo[axis]) / dv[axis];
        // A negative d component reverses the two bounds, and the swap keeps a as the lower one.
        // Example: p.x = 50, d.x = 2 gives t from (50-30)/2 = 10 to (50+20)/2 = 35.
        if (a > b)
            std::swap(a, b);
        low = std::max(low, a);
        high = std::min(high, b);
    }
    // If the per-axis ranges do not overlap, no single t puts p inside the box.
    return low <= high;
}

} // namespace

TEST(Model_shadows, the_volume_is_the_swept_box_with_every_triangle_facing_in)
{
    const Vector3 lights[] = {
        vector_normalize(Vector3(1, 1, 1)), vector_normalize(Vector3(-1, 0.5f, 2)),
        vector_normalize(Vector3(0.3f, -0.4f, 0.866f)), vector_normalize(Vector3(-0.2f, -0.7f, 0.7f)),
    };
    for (const Vector3& light : lights)
    {
        SCOPED_TRACE(std::to_string(light.x) + " " + std::to_string(light.y));
        Vector3 corners[72];
        // The 72 corners are read as 24 triangles of three corners each.
        Adventure_render::shadow_volume(light, k_min, k_max, corners);
        // The box is swept away from the light, opposite to the light's direction.
        const Vector3 d = light * -1.0f;
        int faces = 0;
        for (int t = 0; t < 24; ++t)
        {
            const Vector3 &a = corners[3 * t], &b = corners[3 * t + 1], &c = corners[3 * t + 2];
            const Vector3 normal = vector_cross_product(b - a, c - a);
            // A triangle of near-zero area has no usable normal and is skipped, but the final
            // count demands all 24 have area.
            if (vector_length(normal) < 1e-3f)
                continue;
            ++faces;
            const Vector3 centre = (a + b + c) * (1.0f / 3.0f);
            const Vector3 step = vector_normalize(normal) * 0.5f;
            // Half a unit along the normal must land inside the swept solid and half a unit
            // against it outside, which holds only if the normal points into the volume.
            EXPECT_TRUE(inside_sweep(centre + step, d)) << "triangle " << t;
            EXPECT_FALSE(inside_sweep(centre - step, d)) << "triangle " << t;
        }
        EXPECT_EQ(faces, 24);
    }
}

TEST(Model_shadows, the_projection_maps_the_box_into_the_shadow_map)
{
    const Vector3 lights[] = {vector_normalize(Vector3(1, 1, 1)), Vector3(0, 0, 1),
                              vector_normalize(Vector3(0.1f, -0.6f, 0.8f))};
    for (const Vector3& light : lights)
    {
        SCOPED_TRACE(std::to_string(light.x) + " " + std::to_string(light.y));
        Matrix projection;
        // A light straight above still has a basis across it.
        ASSERT_TRUE(Adventure_render::shadow_projection(light, k_min, k_max, projection));
        Vector3 low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
        float nearest = 1e9f;
        int nearest_corner = -1;
        for (int corner = 0; corner < 8; ++corner)
        {
            // Bits 1, 2 and 4 of corner pick the maximum or minimum on x, y and z, so the loop
            // visits all eight corners.
            const Vector3 p((corner & 1) ? k_max.x : k_min.x, (corner & 2) ? k_max.y : k_min.y,
                            (corner & 4) ? k_max.z : k_min.z);
            const Vector4 q = vector_transform(p, projection);
            // w stays 1 at every corner, so the projection applies no perspective divide.
            EXPECT_NEAR(q.w, 1.0f, 1e-6);
            low = Vector3(std::min(low.x, q.x), std::min(low.y, q.y), std::min(low.z, q.z));
            high = Vector3(std::max(high.x, q.x), std::max(high.y, q.y), std::max(high.z, q.z));
            if (q.z < nearest)
            {
                nearest = q.z;
                nearest_corner = corner;
            }
        }
        const float found[6] = {low.x, high.x, low.y, high.y, low.z, high.z};
        // The projected box must fill x and y from -1 to 1 and depth from 0 to 1 exactly.
        const float expected[6] = {-1, 1, -1, 1, 0, 1};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(found[i], expected[i], 1e-4) << i;
        // Depth 0 is nearest the light: a top corner for these lights.
        EXPECT_TRUE(nearest_corner & 4);
    }
    Matrix unused;
    // Looking straight down at a box with no extent in x or y, shadow_projection must report
    // failure.
    EXPECT_FALSE(Adventure_render::shadow_projection(Vector3(0, 0, 1), Vector3(0, 0, 0), Vector3(0, 0, 5), unused));
}
