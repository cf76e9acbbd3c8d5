#pragma once

#include <cstdint>
#include <vector>

// The static geometry a particle system draws its instances with: per
// instance slot a template quad (or ribbon segment) whose vertices carry the
// slot's index in the batch; the vertex shader places it with the batch's
// arrays g_instance_position and g_instance_tangent. The vertex layout is
// the render context's vertex type "particle_system".
struct Particle_vertex
{
    float x, y;
    float nx, ny, nz;
    float u, v;
    float instance;
};
static_assert(sizeof(Particle_vertex) == 32, "the particle_system vertex type is 32 bytes");

struct Particle_template
{
    std::vector<Particle_vertex> vertices;
    std::vector<uint16_t> indices;
};

// `instances` quads, corners (-1, 1), (1, 1), (-1, -1), (1, -1). With
// `random_texcoord` each quad's texture is mirrored in one of four ways,
// picked by a generator seeded with 0, so the same system always looks
// the same.
Particle_template build_quad_template(int instances, bool random_texcoord);

// `trails` ribbons of `points` points each (at least 2): two vertices per
// point, across the ribbon at x = -1 and 1, v running along it.
Particle_template build_trail_template(int trails, int points);
