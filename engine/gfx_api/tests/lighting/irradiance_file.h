#pragma once

#include "lighting/irradiance_volume.h"

#include <cstring>
#include <string>
#include <vector>

namespace irradiance_test {

// Writes irradiance volume files: samples, then cell records depth first.
class Volume_file
{
public:
    void sample(const Irradiance_sample& s)
    {
        floats({s.position.x, s.position.y, s.position.z});
        m_bytes.append(reinterpret_cast<const char*>(s.red), 36);
        m_bytes.append(reinterpret_cast<const char*>(s.green), 36);
        m_bytes.append(reinterpret_cast<const char*>(s.blue), 36);
        for (const Vector3* v : {&s.colour_weight, &s.weighted_colour, &s.light_direction})
            floats({v->x, v->y, v->z});
        ++m_count;
    }

    // A cell over the box (low, high) whose corner k has sample index
    // `indices[k]`.
    void cell(bool subdivided, const Vector3& low, const Vector3& high, const std::vector<uint32_t>& indices)
    {
        m_bytes.push_back(subdivided ? 1 : 0);
        m_bytes.append(8, '\0');
        for (int k = 0; k < 8; ++k)
            m_bytes.append(reinterpret_cast<const char*>(&indices[size_t(k)]), 4);
        for (int k = 0; k < 8; ++k)
            floats({k & 4 ? high.x : low.x, k & 2 ? high.y : low.y, k & 1 ? high.z : low.z});
    }

    // The file: the sample count, then everything written.
    std::string bytes() const
    {
        std::string file(4, '\0');
        std::memcpy(&file[0], &m_count, 4);
        return file + m_bytes;
    }

private:
    void floats(std::initializer_list<float> values)
    {
        for (float v : values)
            m_bytes.append(reinterpret_cast<const char*>(&v), 4);
    }

    std::string m_bytes;
    uint32_t m_count = 0;
};

// A sample whose every value is derived from `seed`, so that blends can be
// told apart: coefficient i of red is seed + i, of green seed + 10 + i, of
// blue seed + 20 + i; colour weight (1, 2, 4) * (seed + 1); weighted colour
// (seed, seed, seed); light direction (seed + 1, 0, 1).
inline Irradiance_sample numbered_sample(float seed, const Vector3& position = Vector3())
{
    Irradiance_sample s;
    s.position = position;
    for (int i = 0; i < 9; ++i)
    {
        s.red[i] = seed + float(i);
        s.green[i] = seed + 10.0f + float(i);
        s.blue[i] = seed + 20.0f + float(i);
    }
    s.colour_weight = Vector3(1, 2, 4) * (seed + 1.0f);
    s.weighted_colour = Vector3(seed, seed, seed);
    s.light_direction = Vector3(seed + 1.0f, 0, 1);
    return s;
}

} // namespace irradiance_test
