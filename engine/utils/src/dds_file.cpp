/*
 * Builds the 128-byte header for a single 2-D surface without mip-maps and writes it with its
 * texel bytes. dds_data_size gives the byte count, dds_header lays out the fields, and
 * write_dds_file joins the two and writes them in one System_info::write_file call. Header offsets
 * here count from the start of the file, so they include the 4 magic bytes.
 */
#include "dds_file.h"

#include "log.h"
#include "system_info.h"

namespace {

constexpr uint32_t k_magic = 0x20534444; // "DDS "
constexpr uint32_t k_description_size = 124;
constexpr uint32_t k_pixel_format_size = 32;

// Description flags.
constexpr uint32_t k_caps = 0x1;
constexpr uint32_t k_height = 0x2;
constexpr uint32_t k_width = 0x4;
constexpr uint32_t k_pitch = 0x8;
constexpr uint32_t k_pixel_format = 0x1000;
constexpr uint32_t k_linear_size = 0x80000;

// Pixel format flags.
constexpr uint32_t k_alpha_pixels = 0x1;
constexpr uint32_t k_four_cc = 0x4;
constexpr uint32_t k_rgb = 0x40;

constexpr uint32_t k_caps_texture = 0x1000;

// Packs four characters little-endian, first character in the lowest byte, the same order put
// stores words in.
constexpr uint32_t four_cc(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

bool is_block_compressed(Dds_format format)
{
    return format == Dds_format::DXT1 || format == Dds_format::DXT5;
}

// Stores the word little-endian; the string must already be long enough, since it is never grown.
void put(std::string& out, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[offset + i] = char(value >> (8 * i));
}

} // namespace

size_t dds_data_size(Dds_format format, uint32_t width, uint32_t height)
{
    // Each side rounds up to whole 4x4 blocks: a 5x5 surface has 2 x 2 = 4 blocks, so DXT1 needs
    // 32 bytes and DXT5 64.
    const size_t blocks = size_t((width + 3) / 4) * ((height + 3) / 4);
    switch (format)
    {
    case Dds_format::A8R8G8B8:
        return size_t(width) * height * 4;
    case Dds_format::R5G6B5:
        return size_t(width) * height * 2;
    case Dds_format::DXT1:
        return blocks * 8;
    case Dds_format::DXT5:
        return blocks * 16;
    }
    return 0;
}

std::string dds_header(Dds_format format, uint32_t width, uint32_t height)
{
    std::string header(128, '\0');
    put(header, 0, k_magic);
    put(header, 4, k_description_size);
    const bool compressed = is_block_compressed(format);
    // Compressed surfaces declare a linear size (the whole surface), plain ones a pitch (one row).
    put(header, 8, k_caps | k_height | k_width | k_pixel_format | (compressed ? k_linear_size : k_pitch));
    put(header, 12, height);
    put(header, 16, width);
    // A plain pitch is the size of a surface one texel high: A8R8G8B8 at width 100 gives 400.
    put(header, 20, uint32_t(compressed ? dds_data_size(format, width, height) : dds_data_size(format, width, 1)));
    put(header, 76, k_pixel_format_size);
    switch (format)
    {
    case Dds_format::A8R8G8B8:
        put(header, 80, k_rgb | k_alpha_pixels);
        put(header, 88, 32);
        put(header, 92, 0x00FF0000);
        put(header, 96, 0x0000FF00);
        put(header, 100, 0x000000FF);
        put(header, 104, 0xFF000000);
        break;
    case Dds_format::R5G6B5:
        put(header, 80, k_rgb);
        put(header, 88, 16);
        put(header, 92, 0xF800);
        put(header, 96, 0x07E0);
        put(header, 100, 0x001F);
        break;
    case Dds_format::DXT1:
        put(header, 80, k_four_cc);
        put(header, 84, four_cc("DXT1"));
        break;
    case Dds_format::DXT5:
        put(header, 80, k_four_cc);
        put(header, 84, four_cc("DXT5"));
        break;
    }
    put(header, 108, k_caps_texture);
    return header;
}

bool write_dds_file(const std::string& path, Dds_format format, uint32_t width, uint32_t height, const void* data)
{
    std::string content = dds_header(format, width, height);
    // Copies exactly dds_data_size bytes from data, so the caller's buffer must hold at least that
    // many.
    content.append(static_cast<const char*>(data), dds_data_size(format, width, height));
    if (!System_info::write_file(path, content))
    {
        LOG_CRITICAL("dds_file", "cannot write %s", path.c_str());
        return false;
    }
    return true;
}
