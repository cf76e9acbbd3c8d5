/*
 * Builds small DDS files in memory through encode_dds and reads or overwrites 32-bit header fields
 * in them, so a test can start from a file the engine's writer accepts and then break one field at
 * a time. make fills a Dds_image whose surface pointers refer to local storage, patch and field
 * share one little-endian byte order, and fixture loads a prepared file from the test data folder.
 */
#pragma once

#include "core/system_info.h"
#include "pictures/dds_image.h"

#include <cstdint>
#include <string>
#include <vector>

// Small DDS files made by the engine's own writer for tests, with helpers to
// corrupt their headers.
namespace dds_test {

// Surfaces whose bytes count up from `seed`, so that every surface differs.
inline std::string make(Pixel_format format, Texture_kind kind, uint32_t width, uint32_t height, uint32_t depth,
                        int levels, unsigned face_mask = 0x3f, uint8_t seed = 1)
{
    Dds_image image;
    image.format = format;
    image.kind = kind;
    image.width = width;
    image.height = height;
    // Depth is forced to 1 for every kind but volume, so a 2D or cube request with depth 4 still
    // gets one slice per surface.
    image.depth = kind == Texture_kind::VOLUME ? depth : 1;
    image.levels = levels;
    image.face_mask = kind == Texture_kind::CUBE ? face_mask : 0;
    std::vector<std::vector<uint8_t>> storage;
    const int faces = kind == Texture_kind::CUBE ? 6 : 1;
    for (int face = 0; face < faces; ++face)
    {
        // Cube faces are walked in order 0 to 5 and a face is skipped when its bit in face_mask is
        // clear; with mask 0x05 only faces 0 and 2 get surfaces.
        if (kind == Texture_kind::CUBE && !(face_mask & (1u << face)))
            continue;
        uint32_t w = width, h = height, d = image.depth;
        for (int level = 0; level < levels; ++level)
        {
            Dds_surface surface;
            surface.face = face;
            surface.level = level;
            surface.size = row_bytes(format, w) * row_count(format, h) * d;
            storage.emplace_back(surface.size);
            for (size_t i = 0; i < surface.size; ++i)
                storage.back()[i] = uint8_t(seed + storage.size() * 31 + i);
            image.surfaces.push_back(surface);
            // Each level halves every side and stops at 1, so 8 x 4 x 1 gives levels of 8 x 4, 4 x
            // 2, 2 x 1 and 1 x 1.
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
            d = d > 1 ? d / 2 : 1;
        }
    }
    // The surfaces point into storage, a local, so the image is encoded before make returns and
    // only the encoded string leaves.
    for (size_t i = 0; i < image.surfaces.size(); ++i)
        image.surfaces[i].data = storage[i].data();
    return encode_dds(image);
}

// Header field offsets from the start of the file.
enum Field : size_t
{
    HEADER_SIZE = 4,
    FLAGS = 8,
    HEIGHT = 12,
    WIDTH = 16,
    DEPTH = 24,
    MIP_COUNT = 28,
    PF_FLAGS = 80,
    FOURCC = 84,
    RGB_BITS = 88,
    ALPHA_MASK = 104,
    CAPS1 = 108,
    CAPS2 = 112
};

// Writes the least significant byte first; offset + 4 must not pass the end of file.
inline void patch(std::string& file, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        file[offset + i] = char((value >> (8 * i)) & 0xff);
}

// Reads the same four bytes in the same order as patch, so field after patch(v) gives v back.
inline uint32_t field(const std::string& file, size_t offset)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(uint8_t(file[offset + i])) << (8 * i);
    return value;
}

inline std::string fixture(const std::string& name)
{
    // GFX_TEST_DATA is a build-time define naming the folder of prepared files.
    return System_info::read_file(std::string(GFX_TEST_DATA) + "/" + name);
}

} // namespace dds_test
