#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The DDS codec of the engine: headers, texel layouts and the surfaces of
// plain, cube and volume textures. It touches no device, so the textures,
// the sprites, the collision and height maps and the content tools all read
// and write DDS files through it.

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

// Flags of the header (DDSD_), of its pixel format block (DDPF_) and of its
// capabilities (DDSCAPS_, DDSCAPS2_).
constexpr uint32_t DDSD_CAPS = 0x1;
constexpr uint32_t DDSD_HEIGHT = 0x2;
constexpr uint32_t DDSD_WIDTH = 0x4;
constexpr uint32_t DDSD_PITCH = 0x8;
constexpr uint32_t DDSD_PIXELFORMAT = 0x1000;
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDSD_LINEARSIZE = 0x80000;
constexpr uint32_t DDSD_DEPTH = 0x800000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDPF_LUMINANCE = 0x20000;
constexpr uint32_t DDSCAPS_COMPLEX = 0x8;
constexpr uint32_t DDSCAPS_TEXTURE = 0x1000;
constexpr uint32_t DDSCAPS_MIPMAP = 0x400000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200;
constexpr uint32_t DDSCAPS2_CUBEMAP_POSITIVEX = 0x400;
constexpr uint32_t DDSCAPS2_VOLUME = 0x200000;

// The magic and the surface description: the bytes before the texels.
constexpr size_t k_dds_header_bytes = 128;
// The size the surface description gives itself.
constexpr uint32_t k_dds_description_size = 124;

struct Dds_pixel_format_block
{
    uint32_t flags = 0;
    uint32_t fourcc = 0;
    uint32_t bits = 0;
    uint32_t red_mask = 0;
    uint32_t green_mask = 0;
    uint32_t blue_mask = 0;
    uint32_t alpha_mask = 0;
};

// The fields of a DDS header that this engine reads or writes.
struct Dds_header
{
    uint32_t description_size = k_dds_description_size;
    uint32_t flags = 0;
    uint32_t height = 0;
    uint32_t width = 0;
    uint32_t pitch = 0; // bytes of a row, or of the whole top level (DDSD_LINEARSIZE)
    uint32_t depth = 0;
    uint32_t mip_count = 0;
    Dds_pixel_format_block pixel_format;
    uint32_t caps1 = 0;
    uint32_t caps2 = 0;
};

// Reads the header from k_dds_header_bytes bytes at `data`; the magic is
// not looked at.
Dds_header read_dds_header(const uint8_t* data);
// The k_dds_header_bytes bytes of a header: the magic, the fields and zeros
// in the reserved fields.
std::string write_dds_header(const Dds_header& header);

// The texel layout the pixel format block describes; false when it is none
// this engine reads.
bool choose_pixel_format(const Dds_pixel_format_block& block, Pixel_format& format);
// The pixel format block that describes `format`.
Dds_pixel_format_block pixel_format_block(Pixel_format format);

bool is_block_compressed(Pixel_format format);
// Bytes per texel for plain formats, bytes per 4x4 block for DXT formats.
int bytes_per_unit(Pixel_format format);
// Bytes of one row (of texels, or of 4x4 blocks) and the number of rows of a
// level of the given size.
size_t row_bytes(Pixel_format format, uint32_t width);
uint32_t row_count(Pixel_format format, uint32_t height);
// Bytes of one 2-D level of the given size.
size_t level_bytes(Pixel_format format, uint32_t width, uint32_t height);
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
