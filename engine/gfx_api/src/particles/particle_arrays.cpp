/*
 * Owns the single aligned block that Particle_arrays splits into FIELD_COUNT runs of capacity
 * floats, one field after another, and resizes it by copying into a new block.
 */
#include "particles/particle_arrays.h"

#include "core/assertion.h"

#include <algorithm>
#include <cstdlib>

void Particle_arrays::Aligned_free::operator()(float* data) const
{
    std::free(data);
}

void Particle_arrays::grow(int capacity)
{
    ENGINE_ASSERT(capacity % 4 == 0 && capacity >= m_capacity);
    const size_t bytes = sizeof(float) * FIELD_COUNT * static_cast<size_t>(capacity);
    // aligned_alloc wants a multiple of the alignment.
    float* data = static_cast<float*>(std::aligned_alloc(64, (bytes + 63) / 64 * 64));
    ENGINE_ASSERT(data != nullptr);
    std::unique_ptr<float[], Aligned_free> grown(data);
    // The copy reads the old layout through field(), so it must run before m_capacity changes. New
    // slots get k_free_age in AGE and 0 in every other field.
    for (int f = 0; f < FIELD_COUNT; ++f)
    {
        float* to = data + static_cast<size_t>(f) * capacity;
        if (m_capacity > 0)
            std::copy_n(field(static_cast<Field>(f)), m_capacity, to);
        std::fill(to + m_capacity, to + capacity, f == AGE ? k_free_age : 0.0f);
    }
    m_data = std::move(grown);
    m_capacity = capacity;
}

void Particle_arrays::clear()
{
    m_data.reset();
    m_capacity = 0;
}
