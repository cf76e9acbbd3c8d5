#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The DDS pictures the content tools write: one plain 2-D surface without
// mip-maps, in a layout the engine's texture and sprite readers take as it is.
enum class Dds_format
{
    A8R8G8B8, // 4 bytes per texel in the order B, G, R, A
    R5G6B5,   // one little-endian 16-bit word per texel
    DXT1,     // 8 bytes per 4x4 block, rows of blocks top to bottom
    DXT5,     // 16 bytes per 4x4 block
};

// Bytes of texel data that follow the header for a surface of that size.
size_t dds_data_size(Dds_format format, uint32_t width, uint32_t height);

// The 128 bytes before the texel data: the magic and the surface description.
std::string dds_header(Dds_format format, uint32_t width, uint32_t height);

// Creates or replaces the file with the header and dds_data_size bytes from
// `data`. False (logged) when the file cannot be written.
bool write_dds_file(const std::string& path, Dds_format format, uint32_t width, uint32_t height,
                    const void* data);
