/*
 * Reads a DDS picture that is held in memory. It checks the 124-byte surface description, maps the
 * pixel format to one of five texture formats, and checks the size and that the texels fit. It
 * then points a Sprite_picture at the texels without copying them. copy_tile cuts that picture
 * into 256 x 256 tiles, one row of pixels or of 4 x 4 blocks at a time, and Texel_layout turns
 * pixel positions into byte offsets.
 */
#include "sprite_picture.h"

#include "assertion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr size_t k_header_size = 128; // magic and surface description
constexpr uint32_t k_alpha_pixels = 0x1;
constexpr uint32_t k_fourcc = 0x4;
constexpr uint32_t k_rgb = 0x40;
constexpr int k_tile_size = 256;
constexpr uint32_t k_largest_side = 32768;

// Little-endian, whatever the machine's byte order; the caller keeps offset + 4 within the data.
uint32_t read_u32(const unsigned char* data, size_t offset)
{
    return static_cast<uint32_t>(data[offset]) | static_cast<uint32_t>(data[offset + 1]) << 8 |
           static_cast<uint32_t>(data[offset + 2]) << 16 | static_cast<uint32_t>(data[offset + 3]) << 24;
}

// Packs four characters the way the file stores its format code, so the two compare as numbers.
uint32_t fourcc(const char* code)
{
    return read_u32(reinterpret_cast<const unsigned char*>(code), 0);
}

} // namespace

Texel_layout Texel_layout::of(Texture_format format)
{
    switch (format)
    {
    case TF_R5G6B5:
        return {1, 2};
    case TF_DXT1:
        return {4, 8};
    case TF_DXT5:
        return {4, 16};
    default:
        // A8R8G8B8 and X8R8G8B8: one pixel of 4 bytes.
        return {1, 4};
    }
}

bool decode_sprite_dds(const void* bytes, size_t size, const std::string& name, Sprite_picture& picture)
{
    const auto* data = static_cast<const unsigned char*>(bytes);
    if (!data || size < k_header_size)
    {
        REFUSE("sprite", "%s is too short for a DDS file", name.c_str());
        return false;
    }
    if (!DATA_CHECK(read_u32(data, 4) == 124))
        return false;
    const uint32_t height = read_u32(data, 12);
    const uint32_t width = read_u32(data, 16);
    const uint32_t flags = read_u32(data, 80);
    const uint32_t code = read_u32(data, 84);
    const uint32_t bits = read_u32(data, 88);
    const uint32_t red = read_u32(data, 92), green = read_u32(data, 96), blue = read_u32(data, 100);
    const uint32_t alpha = read_u32(data, 104);

    Texture_format format;
    // The tests run in order, so a 32-bit file with the alpha flag but another alpha mask falls
    // through to X8R8G8B8.
    if ((flags & k_rgb) && (flags & k_alpha_pixels) && bits == 32 && red == 0x00FF0000 && green == 0x0000FF00 &&
        blue == 0x000000FF && alpha == 0xFF000000)
        format = TF_A8R8G8B8;
    else if ((flags & k_rgb) && bits == 32 && red == 0x00FF0000 && green == 0x0000FF00 && blue == 0x000000FF)
        format = TF_X8R8G8B8;
    else if ((flags & k_rgb) && bits == 16 && red == 0xF800 && green == 0x07E0 && blue == 0x001F)
        format = TF_R5G6B5;
    else if ((flags & k_fourcc) && code == fourcc("DXT1"))
        format = TF_DXT1;
    else if ((flags & k_fourcc) && code == fourcc("DXT5"))
        format = TF_DXT5;
    else if (code == fourcc("DXT2") || code == fourcc("DXT3") || code == fourcc("DXT4"))
        return DATA_CHECK(false);
    else
    {
        REFUSE("assert", "Assertion failed! (%s).", "\"invalid dds format\"");
        return false;
    }

    if (width == 0 || height == 0 || width > k_largest_side || height > k_largest_side)
    {
        REFUSE("sprite", "%s: size %u x %u is out of range", name.c_str(), width, height);
        return false;
    }
    const Texel_layout layout = Texel_layout::of(format);
    // Example: DXT1 at 100 x 60 gives 25 blocks * 8 = 200 bytes per block row and 15 block rows,
    // so 3000 bytes are needed.
    const size_t needed = layout.row_bytes(static_cast<int>(width)) * layout.rows(static_cast<int>(height));
    // size is at least 128 here, so the subtraction cannot wrap.
    if (size - k_header_size < needed)
    {
        REFUSE("sprite", "%s holds %zu bytes of texels, its header asks for %zu", name.c_str(), size - k_header_size,
               needed);
        return false;
    }
    // The picture points into the caller's bytes, which must stay alive for as long as the picture
    // is used.
    picture.data = data + k_header_size;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.format = format;
    return true;
}

void copy_tile(const Sprite_picture& picture, int tile_x, int tile_y, unsigned char* target, size_t pitch)
{
    const Texel_layout layout = Texel_layout::of(picture.format);
    const int right = std::min(tile_x + k_tile_size, picture.width);
    const int bottom = std::min(tile_y + k_tile_size, picture.height);
    const size_t source_pitch = layout.row_bytes(picture.width);
    const size_t bytes_to_copy = layout.row_bytes(right - tile_x);
    ENGINE_ASSERT(pitch >= bytes_to_copy);
    // Tile positions are multiples of 256, so they divide evenly by the block size. Example: DXT5
    // at 600 x 300, tile (512, 256): 88 pixels make 22 blocks, or 352 bytes per row. Copying
    // starts 2048 bytes into block row 64, and block rows 64 to 74 are copied.
    const unsigned char* source = picture.data + static_cast<size_t>(tile_y / layout.unit) * source_pitch +
                                  static_cast<size_t>(tile_x / layout.unit) * layout.unit_bytes;
    for (size_t row = static_cast<size_t>(tile_y / layout.unit); row < layout.rows(bottom); ++row)
    {
        std::memcpy(target, source, bytes_to_copy);
        source += source_pitch;
        target += pitch;
    }
}
