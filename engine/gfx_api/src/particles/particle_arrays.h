#pragma once

#include <cstddef>
#include <memory>

// The particles of one system as a structure of arrays: one float array per
// field, all of the same capacity (a multiple of 4), each 64-byte aligned, so
// that the update reads and writes four particles at a time.
//
// A slot's age is the fraction of the lifetime it has lived: it is drawn
// while 0 <= age <= 1. Free slots hold k_free_age, which no update ages, so
// a free slot never looks like a particle that has just died.
class Particle_arrays
{
public:
    enum Field
    {
        POSITION_X,
        POSITION_Y,
        POSITION_Z,
        VELOCITY_X,
        VELOCITY_Y,
        VELOCITY_Z,
        ORIENTATION_W,
        ORIENTATION_X,
        ORIENTATION_Y,
        ORIENTATION_Z,
        SIZE,
        AGE,
        FIELD_COUNT
    };

    static constexpr float k_free_age = 2.0f;

    int capacity() const { return m_capacity; }
    float* field(Field field) { return m_data.get() + static_cast<size_t>(field) * m_capacity; }
    const float* field(Field field) const { return m_data.get() + static_cast<size_t>(field) * m_capacity; }

    // Grows to `capacity` (a multiple of 4, not smaller than now), keeping
    // every slot; the new slots are zero and free.
    void grow(int capacity);
    // Back to no slots at all.
    void clear();

private:
    struct Aligned_free
    {
        void operator()(float* data) const;
    };

    std::unique_ptr<float[], Aligned_free> m_data;
    int m_capacity = 0;
};
