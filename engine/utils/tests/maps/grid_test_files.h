#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Hand-made map files for the area-map and height-map tests.

inline void put_u32(std::string& bytes, size_t offset, uint32_t value)
{
    if (bytes.size() < offset + 4)
        bytes.resize(offset + 4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

// Little-endian 32-bit words: an area file is width, height, then
// (index, value) pairs.
inline std::string words(std::initializer_list<int32_t> values)
{
    std::string bytes;
    for (const int32_t value : values)
        put_u32(bytes, bytes.size(), static_cast<uint32_t>(value));
    return bytes;
}

// A 16-bit luminance DDS laid out field by field: magic, the 124-byte
// description (size, flags with the pitch flag, height, width, pitch, the
// luminance pixel format of 16 bits) and the pixels, little-endian.
inline std::string luminance_dds(uint32_t width, uint32_t height, const std::vector<uint16_t>& pixels)
{
    std::string bytes(128, '\0');
    put_u32(bytes, 0, 0x20534444);
    put_u32(bytes, 4, 124);
    put_u32(bytes, 8, 0x100f);
    put_u32(bytes, 12, height);
    put_u32(bytes, 16, width);
    put_u32(bytes, 20, width * 2);
    put_u32(bytes, 76, 32);
    put_u32(bytes, 80, 0x20000);
    put_u32(bytes, 88, 16);
    put_u32(bytes, 92, 0xffff);
    put_u32(bytes, 108, 0x1000);
    for (const uint16_t pixel : pixels)
    {
        bytes.push_back(static_cast<char>(pixel & 0xff));
        bytes.push_back(static_cast<char>(pixel >> 8));
    }
    return bytes;
}
