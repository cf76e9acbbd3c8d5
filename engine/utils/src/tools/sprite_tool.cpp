/*
 * Converts colour pictures, and depth pictures where the kind needs them, into compressed DDS
 * surfaces plus a config manifest per sprite. Each public call checks the kind first, then loads
 * and size-checks the pictures, then finds an optional crop rectangle from alpha. write_sprite
 * then saves the surfaces and the manifest. Every helper logs its failure and returns false, and
 * the public calls stop at the first false. Nothing written before a failure is removed.
 */
#include "tools/sprite_tool.h"

#include "config/config_file.h"
#include "core/assertion.h"
#include "core/log.h"
#include "pictures/dds_file.h"
#include "pictures/picture_file.h"
#include "pictures/sprite_type.h"

#include <squish.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using Kind = Sprite_types;

const char* const k_module = "sprite_tool";

// The numbers of the depth-format message. Grey pictures of 16 bits are taken
// as well: they hold the same precision.
constexpr int k_sixteen_bit_colour = Picture_file::STORED_A16B16G16R16;

// Right and bottom exclusive; all -1 while no pixel has been found.
struct Crop_rect
{
    // -1 means no opaque pixel yet; find_crop tests left and top against it.
    int32_t left = -1;
    int32_t top = -1;
    int32_t right = -1;
    int32_t bottom = -1;

    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    // Also true for the all -1 start, so a picture without an opaque pixel counts as empty.
    bool empty() const { return right <= left || bottom <= top; }
};

// Logs a failed check on outside data under its assertion text and yields false.
bool refused(const char* file, int line, const char* assertion)
{
    // Logged under the "assert" module with the caller's file and line, which the REFUSED macro
    // fills in.
    refuse("assert", file, line, "Assertion failed! (%s).", assertion);
    return false;
}
#define REFUSED(assertion) refused(__FILE__, __LINE__, assertion)

Crop_rect whole(int width, int height)
{
    return Crop_rect{0, 0, width, height};
}

bool load_color(const std::string& file, int type, Picture_file::Rgba& picture)
{
    std::string error;
    Picture_file::Info info;
    // The header is read first, so an unreadable file is reported before any pixel is decoded.
    if (!Picture_file::read_info(file, info, error))
    {
        LOG_CRITICAL(k_module, "cannot read the colour picture %s", error.c_str());
        return REFUSED("SUCCEEDED(hr)");
    }
    // The kind decides whether alpha is kept. crop_of relies on this when it reloads with an alpha
    // kind.
    if (!Picture_file::load_rgba(file, Kind::sprite_type_has_alpha(type), picture, error))
    {
        LOG_CRITICAL(k_module, "cannot load the colour picture %s", error.c_str());
        return REFUSED("SUCCEEDED( hr )");
    }
    return true;
}

bool load_depth(const std::string& file, bool check_format, Picture_file::L16& depth)
{
    std::string error;
    Picture_file::Info info;
    if (!Picture_file::read_info(file, info, error))
    {
        LOG_CRITICAL(k_module, "cannot read the depth picture %s", error.c_str());
        return REFUSED("SUCCEEDED(hr)");
    }
    // Only stored colour of 16 bits per channel or 16-bit grey passes. convert_anim skips this
    // check for its frames.
    if (check_format && info.stored_format != Picture_file::STORED_A16B16G16R16 &&
        info.stored_format != Picture_file::STORED_L16)
    {
        // The message prints the value of the accepted colour format next to the found one.
        LOG_CRITICAL(k_module, "z buffer format must be D3DFMT_A16B16G16R16 (%d), but it is %d", k_sixteen_bit_colour,
                     int(info.stored_format));
        return REFUSED("source_format == D3DFMT_A16B16G16R16");
    }
    if (!Picture_file::load_l16(file, depth, error))
    {
        LOG_CRITICAL(k_module, "cannot load the depth picture %s", error.c_str());
        return REFUSED("SUCCEEDED( hr )");
    }
    return true;
}

// A depth picture must cover its colour picture pixel for pixel, or the
// engine would put depth under the wrong pixels.
bool same_size(const Picture_file::Rgba& color, const Picture_file::L16& depth, const std::string& z_file)
{
    if (color.width == depth.width && color.height == depth.height)
        return true;
    REFUSE(k_module, "the depth picture %s is %dx%d, but its colour picture is %dx%d", z_file.c_str(), depth.width,
           depth.height, color.width, color.height);
    return false;
}

Crop_rect find_crop(const Picture_file::Rgba& picture)
{
    // Scans rows top to bottom with 4 bytes per pixel, reading alpha from byte 3. For example,
    // with a 4x3 picture whose only opaque pixels are (1,0) and (2,2), the result is left 1, top
    // 0, right 3, bottom 3.
    Crop_rect rect;
    const uint8_t* pixel = picture.pixels.data();
    for (int32_t y = 0; y < picture.height; ++y)
    {
        for (int32_t x = 0; x < picture.width; ++x, pixel += 4)
        {
            if (pixel[3] == 0)
                continue;
            rect.left = rect.left < 0 ? x : std::min(rect.left, x);
            // Rows come in order, so the first opaque row is the top and the latest one sets the
            // bottom.
            rect.top = rect.top < 0 ? y : rect.top;
            rect.right = std::max(rect.right, x + 1);
            rect.bottom = y + 1;
        }
    }
    return rect;
}

int32_t round_up_to_block(int32_t size)
{
    // Rounds up to a multiple of 4: 5 becomes 8, 8 stays 8, and 0 stays 0.
    return (size + 3) & ~3;
}

// Copies the rectangle into a surface whose sides are rounded up to whole
// 4x4 blocks; the rounding comes out as zeros (transparent black).
template <typename Pixel>
std::vector<Pixel> cut(const std::vector<Pixel>& pixels, int picture_width, int channels, const Crop_rect& rect)
{
    const int32_t width = round_up_to_block(rect.width());
    const int32_t height = round_up_to_block(rect.height());
    // Value-initialised, so the padding cells beyond the rectangle stay zero.
    std::vector<Pixel> surface(size_t(width) * height * channels);
    for (int32_t y = 0; y < rect.height(); ++y)
    {
        // Offsets are in elements, so the row start is multiplied by the channel count: 4 for
        // colour, 1 for depth.
        const auto source = pixels.begin() + (size_t(rect.top + y) * picture_width + rect.left) * channels;
        std::copy(source, source + size_t(rect.width()) * channels, surface.begin() + size_t(y) * width * channels);
    }
    return surface;
}

bool save_color(const Picture_file::Rgba& picture, const Crop_rect& rect, Pixel_format format,
                const std::string& output_name)
{
    ENGINE_ASSERT(!rect.empty() && rect.right <= picture.width && rect.bottom <= picture.height);
    // Padded sides are needed because squish compresses whole 4x4 blocks of RGBA bytes.
    const std::vector<uint8_t> surface = cut(picture.pixels, picture.width, 4, rect);
    const int32_t width = round_up_to_block(rect.width());
    const int32_t height = round_up_to_block(rect.height());
    // The buffer is sized by level_bytes for the format and the padded sides, and squish fills it
    // with the compressed blocks.
    std::vector<uint8_t> blocks(level_bytes(format, width, height));
    // DXT5 keeps a full alpha channel and DXT1 does not. Cluster fit selects squish's slower,
    // higher-quality colour search.
    const int flags = (format == Pixel_format::DXT5 ? squish::kDxt5 : squish::kDxt1) | squish::kColourClusterFit;
    squish::CompressImage(surface.data(), width, height, blocks.data(), flags);
    if (!write_dds_file(output_name + ".dds", format, width, height, blocks.data()))
        return REFUSED("SUCCEEDED( hr )");
    return true;
}

bool save_depth(const Picture_file::L16& depth, const Crop_rect& rect, const std::string& output_name)
{
    ENGINE_ASSERT(!rect.empty() && rect.right <= depth.width && rect.bottom <= depth.height);
    std::vector<uint16_t> surface = cut(depth.pixels, depth.width, 1, rect);
    // The words go to the file little-endian, as the engine reads them.
    std::vector<uint8_t> bytes(surface.size() * 2);
    for (size_t i = 0; i < surface.size(); ++i)
    {
        // Low byte first. For example, the value 0x1234 is stored as 0x34 then 0x12.
        bytes[2 * i] = uint8_t(surface[i]);
        bytes[2 * i + 1] = uint8_t(surface[i] >> 8);
    }
    const int32_t width = round_up_to_block(rect.width());
    const int32_t height = round_up_to_block(rect.height());
    // The depth surface shares the colour surface's rectangle and padding, so the two line up
    // block for block.
    if (!write_dds_file(output_name + "_z.dds", Pixel_format::R5G6B5, width, height, bytes.data()))
        return REFUSED("SUCCEEDED( hr )");
    return true;
}

// Writes the pictures and the manifest of one sprite. Without a crop
// rectangle the whole colour picture is used.
bool write_sprite(int type, const Picture_file::Rgba& color, const Picture_file::L16* depth,
                  const std::string& output_name, float z_value, const Crop_rect* crop)
{
    // Without a crop the rectangle is the whole picture, with offsets 0.
    const Crop_rect rect = crop ? *crop : whole(color.width, color.height);
    switch (type)
    {
    case Kind::BACKGROUND_WITH_Z_BUFFER:
        // Only convert_background passes this kind, and it always gives a depth picture with it.
        ENGINE_ASSERT(depth);
        if (!save_color(color, rect, Pixel_format::DXT1, output_name) || !save_depth(*depth, rect, output_name))
            return false;
        break;
    case Kind::SPRITE_WITH_Z_BUFFER:
    case Kind::ALPHA_SPRITE_WITH_Z_BUFFER:
        // Sprite kinds with a depth buffer can get here without depth only through a caller's
        // mistake, so this case is refused instead of asserted.
        if (!depth)
            return REFUSED("z_surface");
        if (!save_color(color, rect, Pixel_format::DXT1, output_name) || !save_depth(*depth, rect, output_name))
            return false;
        break;
    case Kind::BACKGROUND_WITHOUT_Z:
    case Kind::ALPHA_SPRITE_WITH_Z_VALUE:
    case Kind::SPRITE_WITH_Z_VALUE:
    case Kind::SPRITE_WITHOUT_Z:
        if (!save_color(color, rect, Pixel_format::DXT1, output_name))
            return false;
        break;
    case Kind::ALPHA_SPRITE_WITHOUT_Z:
        if (!save_color(color, rect, Pixel_format::DXT5, output_name))
            return false;
        break;
    default:
        return REFUSED("false");
    }

    Config_file manifest;
    // The manifest gets the cropped size, not the padded DDS size.
    manifest.set_value("sprite.width", int(rect.width()));
    manifest.set_value("sprite.height", int(rect.height()));
    // Backgrounds get no offsets. Sprites get the crop's top-left corner, or 0,0 without a crop.
    if (!Kind::is_background(type))
    {
        manifest.set_value("sprite.offset_x", int(rect.left));
        manifest.set_value("sprite.offset_y", int(rect.top));
    }
    if (Kind::sprite_type_has_z_value(type))
        manifest.set_value("sprite.z_value", z_value);
    manifest.set_value("sprite.type", Kind::sprite_type_name(type));
    return manifest.write_file(output_name + ".sprite");
}

// Kinds that are not sprites of their own: backgrounds and animations.
bool is_sprite_kind(int type)
{
    // Each excluded kind has its own assertion text, so the log names the kind that was refused.
    if (type == Kind::BACKGROUND_WITH_Z_BUFFER)
        return REFUSED("type != Sprite::BACKGROUND_WITH_Z_BUFFER");
    if (type == Kind::BACKGROUND_WITHOUT_Z)
        return REFUSED("type != Sprite::BACKGROUND_WITHOUT_Z");
    if (type == Kind::ANIMATION)
        return REFUSED("type != Sprite::ANIMATION");
    // Any value outside the sprite range is refused under a generic text.
    if (type < Kind::SPRITE_WITH_Z_BUFFER || type > Kind::SPRITE_WITHOUT_Z)
        return REFUSED("false");
    return true;
}

// The crop rectangle goes by the alpha the file stores, also for kinds drawn
// opaque, whose colour was loaded without it.
bool crop_of(int type, const std::string& color_file, const Picture_file::Rgba& color, Crop_rect& rect)
{
    Picture_file::Rgba with_alpha;
    // For kinds without alpha, the file is loaded a second time with an alpha kind, only to read
    // the alpha it stores.
    if (!Kind::sprite_type_has_alpha(type) && !load_color(color_file, Kind::ALPHA_SPRITE_WITHOUT_Z, with_alpha))
        return false;
    rect = find_crop(Kind::sprite_type_has_alpha(type) ? color : with_alpha);
    if (rect.empty())
    {
        LOG_CRITICAL(k_module, "%s has no pixel that is not fully transparent", color_file.c_str());
        return REFUSED("SUCCEEDED( hr )");
    }
    return true;
}

} // namespace

bool Sprite_tool::convert_sprite(int type, const std::string& output_name, const std::string& color_file,
                                 const std::string& z_file, float z_value, bool crop)
{
    // Order of work: kind, colour picture, depth picture and its size, crop rectangle, then
    // writing.
    if (!is_sprite_kind(type))
        return false;
    Picture_file::Rgba color;
    if (!load_color(color_file, type, color))
        return false;
    Picture_file::L16 depth;
    const bool has_depth = Kind::sprite_type_has_z_buffer(type);
    // Depth is loaded only for kinds with a depth buffer. For other kinds z_file is never opened.
    if (has_depth && (!load_depth(z_file, true, depth) || !same_size(color, depth, z_file)))
        return false;
    Crop_rect rect;
    if (crop && !crop_of(type, color_file, color, rect))
        return false;
    return write_sprite(type, color, has_depth ? &depth : nullptr, output_name, z_value, crop ? &rect : nullptr);
}

bool Sprite_tool::convert_background(const std::string& output_name, const std::string& color_file,
                                     const std::string& z_file)
{
    Picture_file::Rgba color;
    if (!load_color(color_file, Kind::BACKGROUND_WITHOUT_Z, color))
        return false;
    if (z_file.empty())
        return write_sprite(Kind::BACKGROUND_WITHOUT_Z, color, nullptr, output_name, 0.0f, nullptr);
    Picture_file::L16 depth;
    if (!load_depth(z_file, true, depth) || !same_size(color, depth, z_file))
        return false;
    return write_sprite(Kind::BACKGROUND_WITH_Z_BUFFER, color, &depth, output_name, 0.0f, nullptr);
}

bool Sprite_tool::convert_anim(int type, const std::string& output_name, const Stringvec& color_files,
                               const Stringvec& z_files, float z_value)
{
    const int size = int(color_files.size());
    if (!size)
        return REFUSED("size");
    // Frames are sprites: a background or an animation cannot be one.
    if (!is_sprite_kind(type))
        return false;
    const bool has_depth = Kind::sprite_type_has_z_buffer(type);
    if (!z_files.empty())
    {
        // A depth list given for a kind without a depth buffer is refused rather than ignored.
        if (!has_depth)
            return REFUSED("type==Sprite::ALPHA_SPRITE_WITH_Z_BUFFER || type==Sprite::SPRITE_WITH_Z_BUFFER");
        if (size != int(z_files.size()))
            return REFUSED("size == (int)z_names.size()");
    }

    for (int i = 0; i < size; ++i)
    {
        // Four-digit frame numbers: for "walk", frame 3 becomes walk_0003.
        const std::string frame_name = str_format("%s_%04d", output_name.c_str(), i);
        Picture_file::Rgba color;
        Crop_rect rect;
        // Frames are always cropped, each one by its own alpha, so every frame manifest holds its
        // own offsets.
        if (!load_color(color_files[i], type, color) || !crop_of(type, color_files[i], color, rect))
            return false;
        Picture_file::L16 depth;
        const std::string z_file = z_files.empty() ? std::string() : z_files[i];
        // Frames take depth pictures of any stored format, while sprites and backgrounds require
        // 16 bits.
        if (has_depth && (!load_depth(z_file, false, depth) || !same_size(color, depth, z_file)))
            return false;
        if (!write_sprite(type, color, has_depth ? &depth : nullptr, frame_name, z_value, &rect))
            return false;
    }

    Config_file manifest;
    // The animation manifest is written only after every frame succeeded. Its frame time and
    // looping are fixed values.
    manifest.set_value("sprite.type", Kind::sprite_type_name(Kind::ANIMATION));
    manifest.set_value("animation.frames", size);
    manifest.set_value("animation.frame_time", 0.2f);
    manifest.set_value("animation.loop", "true");
    return manifest.write_file(output_name + ".asprite");
}
