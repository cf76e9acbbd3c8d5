#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Ground heights over a rectangle of a scene's ground plane: one normalised
// sample (0..1) per cell, scaled into [min, max] when read. Cell (ix, iy)
// has index ix + iy * width; row 0 lies at `top` for get_height and at
// `bottom` for get_sample.
class Heightmap
{
public:
    Heightmap() = default;

    // A 16-bit luminance DDS: sample = pixel / 65535. Replaces the samples. A
    // picture of another format leaves the map as it was; a malformed one
    // leaves it empty. Returns whether it was read. The flag is kept for
    // scripts and has no effect.
    bool load_heightmap(const std::string& resource_id, bool flag = false);
    bool read_heightmap(const void* data, size_t size);

    void set_min_max(float min, float max);
    float get_min() const { return m_min; }
    float get_max() const { return m_max; }
    void set_bounds(float left, float top, float right, float bottom);

    // The ground height at a world point, linear on the two triangles of
    // each cell (split along the diagonal from its top-right to its
    // bottom-left corner). Points outside the rectangle are clamped to its
    // edge; an axis of one cell or of zero extent reads the samples of cell 0
    // along it. An empty map reads as `min`.
    float get_height(float x, float y) const;
    // The height of the cell under a world point, no interpolation.
    float get_sample(float x, float y) const;
    // The raw normalised sample of a cell; a cell outside the grid is refused (0).
    float get_data(int x, int y) const;
    int32_t get_data_width() const { return m_iwidth; }
    int32_t get_data_height() const { return m_iheight; }

private:
    float sample(int x, int y) const { return m_samples[static_cast<size_t>(y) * m_iwidth + x]; }
    float scaled(float sample) const { return sample * (m_max - m_min) + m_min; }

    int32_t m_iheight = 0;
    int32_t m_iwidth = 0;
    float m_min = 0.0f;
    float m_max = 0.0f;
    float m_left = 0.0f;
    float m_top = 0.0f;
    float m_right = 0.0f;
    float m_bottom = 0.0f;
    std::vector<float> m_samples;
};
