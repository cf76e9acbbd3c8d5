/*
 * Builds the CPU-side geometry that build_buffers uploads once per render context. It makes either
 * one quad per instance slot or ribbons of segments for trails. Each vertex's instance field holds
 * its slot index in the batch, which the vertex shader uses to read that slot's position and
 * tangent.
 */
#include "particles/particle_templates.h"

#include "core/assertion.h"
#include "particles/particle_random.h"

namespace {

// Normals point out of the corner, so that an effect can round the quad's
// look off towards its edges.
constexpr float k_corner_normal = 0.57735f;

} // namespace

Particle_template build_quad_template(int instances, bool random_texcoord)
{
    // 16-bit indices: at most 16384 quads, or 65536 vertices, whose highest index is 65535.
    ENGINE_ASSERT(instances >= 0 && instances * 4 <= 65536);
    static const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    static const float texcoords[4][2] = {{1, 0}, {0, 0}, {1, 1}, {0, 1}};
    Particle_template result;
    result.vertices.reserve(static_cast<size_t>(instances) * 4);
    result.indices.reserve(static_cast<size_t>(instances) * 6);
    // Seeded with 0 on every call, so each rebuild repeats the same mirrorings.
    Particle_random mirrorings(0);
    for (int k = 0; k < instances; ++k)
    {
        // Bit 0 mirrors u and bit 1 mirrors v.
        const unsigned mirroring = random_texcoord ? mirrorings.next() & 3u : 0u;
        for (int c = 0; c < 4; ++c)
        {
            float u = texcoords[c][0], v = texcoords[c][1];
            if (mirroring & 1u)
                u = 1.0f - u;
            if (mirroring & 2u)
                v = 1.0f - v;
            // The normal (±0.57735, ±0.57735, 0.57735) has unit length.
            result.vertices.push_back(Particle_vertex{corners[c][0], corners[c][1], corners[c][0] * k_corner_normal,
                                                      corners[c][1] * k_corner_normal, k_corner_normal, u, v,
                                                      static_cast<float>(k)});
        }
        // Two triangles per quad, (0, 1, 2) and (2, 1, 3). For k = 2 this gives indices 8, 9, 10,
        // 10, 9, 11.
        const uint16_t base = static_cast<uint16_t>(4 * k);
        for (uint16_t offset : {0, 1, 2, 2, 1, 3})
            result.indices.push_back(static_cast<uint16_t>(base + offset));
    }
    return result;
}

Particle_template build_trail_template(int trails, int points)
{
    ENGINE_ASSERT(trails >= 0 && points >= 2 && trails * points * 2 <= 65536);
    Particle_template result;
    result.vertices.reserve(static_cast<size_t>(trails) * points * 2);
    for (int i = 0; i < trails; ++i)
        for (int j = 0; j < points; ++j)
        {
            // v runs from 0 at the first point to 1 at the last; 5 points give 0, 0.25, 0.5, 0.75,
            // 1.
            const float v = static_cast<float>(j) / static_cast<float>(points - 1);
            // Trail i takes the consecutive slots i*points to i*points + points - 1, which is why
            // trails are batched only in whole trails.
            const float instance = static_cast<float>(i * points + j);
            result.vertices.push_back(Particle_vertex{-1, 0, -k_corner_normal, 0, k_corner_normal, 1, v, instance});
            result.vertices.push_back(Particle_vertex{1, 0, k_corner_normal, 0, k_corner_normal, 0, v, instance});
        }
    for (int i = 0; i < trails; ++i)
        for (int j = 0; j + 1 < points; ++j)
        {
            // Segment m joins vertices 2m and 2m+1 of point j to 2m+2 and 2m+3 of point j+1.
            // Stopping at points - 1 keeps a segment from bridging two trails.
            const int m = i * points + j;
            for (int offset : {0, 1, 2, 2, 1, 3})
                result.indices.push_back(static_cast<uint16_t>(2 * m + offset));
        }
    return result;
}
