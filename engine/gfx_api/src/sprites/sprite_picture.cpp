/*
 * Checks a sprite's DDS file in memory and copies its texels out one tile at a time.
 * decode_sprite_dds validates the header and maps its pixel format onto one of the five
 * Texture_format values that sprites use. It records where the texels start without copying them.
 * copy_tile then reads through that pointer, so the file's bytes must stay alive until every tile
 * has been copied. texture_format_of finds a format by asking texel_layout about each candidate,
 * so the two lookups cannot disagree.
 */
#include "sprites/sprite_picture.h"

#include "core/assertion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

constexpr int k_tile_size = 256;
constexpr uint32_t k_largest_side = 32768;
// The formats a sprite picture may use. texture_format_of tries them in this order and takes the
// first whose layout matches.
constexpr Texture_format k_texture_formats[] = {TF_A8R8G8B8, TF_X8R8G8B8, TF_R5G6B5, TF_DXT1, TF_DXT5};

// False for the layouts that no Texture_format names (DXT2 to DXT4).
bool texture_format_of(Pixel_format layout, Texture_format& format)
{
    for (const Texture_format candidate : k_texture_formats)
        if (texel_layout(candidate) == layout)
        {
            format = candidate;
            return true;
        }
    return false;
}

} // namespace

Pixel_format texel_layout(Texture_format format)
{
    // The table is indexed by the Texture_format value itself, so its order must follow the
    // enum's; the assertion stops a format past its end.
    static const Pixel_format layouts[] = {Pixel_format::A8R8G8B8, Pixel_format::X8R8G8B8, Pixel_format::R5G6B5,
                                           Pixel_format::DXT1, Pixel_format::DXT5};
    ENGINE_ASSERT(static_cast<size_t>(format) < std::size(layouts));
    return layouts[format];
}

bool decode_sprite_dds(const void* bytes, size_t size, const std::string& name, Sprite_picture& picture)
{
    const auto* data = static_cast<const unsigned char*>(bytes);
    // A whole header must be present before any field is read; a null pointer is refused the same
    // way.
    if (!data || size < k_dds_header_bytes)
    {
        REFUSE("sprite", "%s is too short for a DDS file", name.c_str());
        return false;
    }
    const Dds_header header = read_dds_header(data);
    // The description-size field must be 124; any other value means the header cannot be read as a
    // DDS description.
    if (header.description_size != k_dds_description_size)
    {
        REFUSE("assert", "Assertion failed! (%s).", "read_u32(data, 4) == 124");
        return false;
    }
    Pixel_format layout;
    if (!choose_pixel_format(header.pixel_format, layout))
    {
        REFUSE("assert", "Assertion failed! (%s).", "\"invalid dds format\"");
        return false;
    }
    Texture_format format;
    // A layout that the codec recognises but no Texture_format names, such as DXT2 to DXT4, ends
    // here.
    if (!texture_format_of(layout, format))
        return DATA_CHECK(false);

    const uint32_t width = header.width;
    const uint32_t height = header.height;
    // Bounding each side at 32768 keeps the casts to int below exact and bounds what level_bytes
    // can ask for.
    if (width == 0 || height == 0 || width > k_largest_side || height > k_largest_side)
    {
        REFUSE("sprite", "%s: size %u x %u is out of range", name.c_str(), width, height);
        return false;
    }
    const size_t needed = level_bytes(layout, width, height);
    // The subtraction cannot wrap, because size was already checked to hold the header. For
    // example, a 32-bit layout takes 4 bytes per texel, so a 256 x 256 picture needs 262144 bytes
    // after the header.
    if (size - k_dds_header_bytes < needed)
    {
        REFUSE("sprite", "%s holds %zu bytes of texels, its header asks for %zu", name.c_str(),
               size - k_dds_header_bytes, needed);
        return false;
    }
    // The picture points into the caller's buffer rather than owning a copy.
    picture.data = data + k_dds_header_bytes;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.format = format;
    return true;
}

void copy_tile(const Sprite_picture& picture, int tile_x, int tile_y, unsigned char* target, size_t pitch)
{
    const Pixel_format layout = texel_layout(picture.format);
    // Right and bottom are clipped to the picture, so an edge tile copies only what exists. For
    // example, in a 600-pixel-wide picture, the tile at tile_x 512 gets right 600 and copies 88
    // columns.
    const uint32_t right = static_cast<uint32_t>(std::min(tile_x + k_tile_size, picture.width));
    const uint32_t bottom = static_cast<uint32_t>(std::min(tile_y + k_tile_size, picture.height));
    const size_t source_pitch = row_bytes(layout, static_cast<uint32_t>(picture.width));
    const size_t bytes_to_copy = row_bytes(layout, right - static_cast<uint32_t>(tile_x));
    // Each target row must hold the copied part of a source row.
    ENGINE_ASSERT(pitch >= bytes_to_copy);
    // Tiles start on whole blocks: these counts of rows and bytes are exact.
    const uint32_t first_row = row_count(layout, static_cast<uint32_t>(tile_y));
    const unsigned char* source =
        picture.data + first_row * source_pitch + row_bytes(layout, static_cast<uint32_t>(tile_x));
    // Each pass copies one row (or block row) of the tile, then steps the source by the whole
    // picture's pitch and the target by the tile's pitch.
    for (uint32_t row = first_row; row < row_count(layout, bottom); ++row)
    {
        std::memcpy(target, source, bytes_to_copy);
        source += source_pitch;
        target += pitch;
    }
}
