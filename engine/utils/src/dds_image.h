#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Texel layouts that DDS files may hold. The first five match Texture_format;
// DXT2-DXT4 load but have no script-visible name.
enum class Pixel_format
{
    A8R8G8B8,
    X8R8G8B8,
    R5G6B5,
    DXT1,
    DXT2,
    DXT3,
    DXT4,
    DXT5
};

enum class Texture_kind
{
    PLAIN,
    CUBE,
    VOLUME
};

bool is_block_compressed(Pixel_format format);
// Bytes per texel for plain formats, bytes per 4x4 block for DXT formats.
int bytes_per_unit(Pixel_format format);
// Bytes of one row (of texels, or of 4x4 blocks) and the number of rows of a
// level of the given size.
size_t row_bytes(Pixel_format format, uint32_t width);
uint32_t row_count(Pixel_format format, uint32_t height);
const char* pixel_format_name(Pixel_format format);

// One level of one face (or of the volume) inside the file's bytes.
struct Dds_surface
{
    int face = 0; // 0-5 for +X, -X, +Y, -Y, +Z, -Z; 0 for plain and volume textures
    int level = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    size_t row_bytes = 0;   // bytes of one texel row or one block row
    uint32_t rows = 0;      // rows per slice
    const uint8_t* data = nullptr;
    size_t size = 0;        // row_bytes * rows * depth
};

// A DDS file's header, checked against the number of bytes that follow it.
// The surfaces point into the caller's buffer, which must outlive the image.
struct Dds_image
{
    Pixel_format format = Pixel_format::A8R8G8B8;
    Texture_kind kind = Texture_kind::PLAIN;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    int levels = 1;
    unsigned face_mask = 0; // bit i: face i present (cube maps only)
    // Plain and volume textures: one entry per level, largest first. Cube
    // maps: the present faces in the order +X, -X, +Y, -Y, +Z, -Z, each with
    // all its levels, largest first.
    std::vector<Dds_surface> surfaces;
};

// Reads the header and locates every surface. Returns false with a reason in
// `error` (the assertion text of the failed check) when the data is not a DDS
// file this engine reads, or when the header asks for more texels than the
// data holds; nothing is read outside [data, data + size).
bool parse_dds(const uint8_t* data, size_t size, Dds_image& image, std::string& error);

// Writes a DDS file of `image`: the header from its format, kind, size,
// levels and faces, then the bytes of each surface in order (each surface's
// data and size as filled in by the caller, in the order parse_dds yields).
std::string encode_dds(const Dds_image& image);
