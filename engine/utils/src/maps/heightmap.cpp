/*
 * Converts a 16-bit luminance DDS into normalised height samples and reads them back at world
 * points. read_heightmap sets m_samples, m_iwidth and m_iheight together, and set_bounds and
 * set_min_max supply the world rectangle and height range. The readers map a point to cell units
 * through grid_axis_position, which keeps each index inside the grid, then apply scaled.
 */
#include "maps/heightmap.h"

#include "core/assertion.h"
#include "maps/grid_axis.h"
#include "pictures/luminance_dds.h"

namespace {

const char* const k_module = "Heightmap";

} // namespace

bool Heightmap::read_heightmap(const void* data, size_t size)
{
    Luminance_image image;
    switch (parse_luminance_dds(data, size, k_module, image))
    {
    case Luminance_dds_status::not_luminance:
        return false;
    case Luminance_dds_status::malformed:
        m_samples.clear();
        m_iwidth = 0;
        m_iheight = 0;
        return false;
    case Luminance_dds_status::loaded:
        break;
    }
    const float scale = 1.0f / 65535.0f;
    // The samples are built in a local vector and moved in only once the whole image is read, so
    // the sizes and samples always change together.
    std::vector<float> samples(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            samples[static_cast<size_t>(y) * image.width + x] = image.pixel(x, y) * scale;
    m_samples = std::move(samples);
    m_iwidth = image.width;
    m_iheight = image.height;
    return true;
}

void Heightmap::set_min_max(float min, float max)
{
    m_min = min;
    m_max = max;
}

void Heightmap::set_bounds(float left, float top, float right, float bottom)
{
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
}

float Heightmap::get_height(float x, float y) const
{
    if (m_samples.empty())
        return m_min;
    const float fx = grid_axis_position(x, m_left, m_right, m_iwidth);
    const float fy = grid_axis_position(y, m_top, m_bottom, m_iheight);
    const int ix = static_cast<int>(fx);
    const int iy = static_cast<int>(fy);
    const float u = fx - static_cast<float>(ix);
    const float v = fy - static_cast<float>(iy);
    float s;
    // Example: fx 2.25 and fy 0.5 give cell (2, 0) with u 0.25 and v 0.5. Their sum, 0.75, picks
    // the triangle at the cell's own corner.
    if (u + v < 1.0f)
    {
        const float s0 = sample(ix, iy);
        // In the last column u is 0, because positions are clamped to cells - 1, so the missing
        // neighbour's slope is taken as 0.
        const float dx = ix < m_iwidth - 1 ? s0 - sample(ix + 1, iy) : 0.0f;
        const float dy = iy < m_iheight - 1 ? s0 - sample(ix, iy + 1) : 0.0f;
        s = s0 - (dx * u + dy * v);
    }
    else
    {
        // With u and v both below 1, u + v >= 1 makes both positive, and a
        // positive fraction means there is a next cell along that axis.
        const float s1 = sample(ix + 1, iy + 1);
        s = s1 - ((s1 - sample(ix + 1, iy)) * (1.0f - v) + (s1 - sample(ix, iy + 1)) * (1.0f - u));
    }
    return scaled(s);
}

float Heightmap::get_sample(float x, float y) const
{
    if (m_samples.empty())
        return m_min;
    return scaled(sample(grid_axis_cell(x, m_left, m_right, m_iwidth), grid_axis_cell(y, m_bottom, m_top, m_iheight)));
}

float Heightmap::get_data(int x, int y) const
{
    if (!DATA_CHECK(x >= 0) || !DATA_CHECK(y >= 0) || !DATA_CHECK(x < m_iwidth) || !DATA_CHECK(y < m_iheight))
        return 0.0f;
    return sample(x, y);
}
