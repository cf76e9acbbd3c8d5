#pragma once

#include <cstdint>

// Each particle system draws its random numbers from a generator of its own
// (PCG32), so that one seed gives the same particles on every platform and
// whatever else in the process uses the C library's generator.
class Particle_random
{
public:
    explicit Particle_random(uint64_t seed = 0) { seed_with(seed); }

    void seed_with(uint64_t seed)
    {
        m_state = 0;
        m_increment = (seed << 1u) | 1u;
        next();
        m_state += 0x853c49e6748fea9bULL ^ seed;
        next();
    }

    uint32_t next()
    {
        const uint64_t old = m_state;
        m_state = old * 6364136223846793005ULL + m_increment;
        const uint32_t shifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        const uint32_t rotation = static_cast<uint32_t>(old >> 59u);
        return (shifted >> rotation) | (shifted << ((32u - rotation) & 31u));
    }

    // Uniform in 0...1, both ends included.
    float uniform() { return static_cast<float>(next() * (1.0 / 4294967295.0)); }
    // Uniform in -1...1.
    float symmetric() { return 2.0f * uniform() - 1.0f; }

private:
    uint64_t m_state = 0;
    uint64_t m_increment = 1;
};
