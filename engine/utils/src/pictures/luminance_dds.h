#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A 16-bit luminance picture inside a DDS file: the layout of the engine's
// collision and height maps. The pixels stay in the file's bytes.
struct Luminance_image
{
    int32_t width = 0;
    int32_t height = 0;
    // Rows of `width` little-endian 16-bit pixels, top row first.
    const uint8_t* pixels = nullptr;

    uint16_t pixel(int32_t x, int32_t y) const
    {
        const uint8_t* p = pixels + (static_cast<size_t>(y) * width + x) * 2;
        return static_cast<uint16_t>(p[0] | p[1] << 8);
    }
};

enum class Luminance_dds_status
{
    loaded,
    // Not a 16-bit luminance picture; the caller leaves its map as it was.
    not_luminance,
    // Sizes that disagree with the data; the caller empties its map.
    malformed
};

// Reads the header of a 16-bit luminance DDS and checks it against the data
// size: the picture must lie wholly inside `data`. A description size other
// than 124 and a pitch other than width x 2 are logged and then ignored
// (rows are always width x 2 bytes apart). Failures are logged under
// `module` with severity CRITICAL. Only the first image is used; whatever
// follows it (mip levels) is ignored. A picture with a side of zero (and no
// data) reads as 0 x 0.
Luminance_dds_status parse_luminance_dds(const void* data, size_t size, const char* module,
                                         Luminance_image& image);

// A DDS file of one 16-bit luminance image of width x height pixels, given
// row-major, top row first.
std::string make_luminance_dds(const uint16_t* pixels, int32_t width, int32_t height);
