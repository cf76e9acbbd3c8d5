/*
 * Reads and writes DDS containers holding plain, cube or volume textures with mip-map chains.
 * parse_dds checks the magic and the description, then maps the pixel format through
 * choose_format. It then walks the texel bytes face by face and level by level, recording a
 * pointer into the caller's buffer and a size for each surface without copying anything.
 * encode_dds goes the other way: it rebuilds a header from a Dds_image and appends each surface's
 * bytes in the order of image.surfaces. row_bytes and row_count give one level's layout to both
 * paths.
 */
#include "dds_image.h"

#include <cstring>

namespace {

const uint32_t k_magic = 0x20534444;
const size_t k_header_size = 124;
// Texel data starts after the 4-byte magic and the 124-byte description, at byte 128.
const size_t k_texel_offset = 4 + k_header_size;
// Larger sizes exceed every device; the cap keeps all byte counts far from overflow.
const uint32_t k_max_extent = 65536;

const uint32_t DDSD_MIPMAPCOUNT = 0x20000;
const uint32_t DDPF_ALPHAPIXELS = 0x1;
const uint32_t DDPF_FOURCC = 0x4;
const uint32_t DDPF_RGB = 0x40;
const uint32_t DDSCAPS_COMPLEX = 0x8;
const uint32_t DDSCAPS2_CUBEMAP = 0x200;
const uint32_t DDSCAPS2_CUBEMAP_POSITIVEX = 0x400;
const uint32_t DDSCAPS2_VOLUME = 0x200000;

// Callers must have checked that the four bytes at offset lie inside the buffer.
uint32_t read_u32(const uint8_t* data, size_t offset)
{
    return uint32_t(data[offset]) | uint32_t(data[offset + 1]) << 8 | uint32_t(data[offset + 2]) << 16 |
           uint32_t(data[offset + 3]) << 24;
}

uint32_t fourcc(const char* code)
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

struct Header
{
    uint32_t flags, height, width, depth, mip_count;
    uint32_t pf_flags, pf_fourcc, pf_bits, pf_r, pf_g, pf_b, pf_a;
    uint32_t caps1, caps2;
};

// Offsets are relative to the description that follows the magic, and the pixel format block
// starts at 72 within it. parse_dds calls this only after checking that all 128 bytes are present.
Header read_header(const uint8_t* data)
{
    const uint8_t* h = data + 4;
    Header header;
    header.flags = read_u32(h, 4);
    header.height = read_u32(h, 8);
    header.width = read_u32(h, 12);
    header.depth = read_u32(h, 20);
    header.mip_count = read_u32(h, 24);
    header.pf_flags = read_u32(h, 76);
    header.pf_fourcc = read_u32(h, 80);
    header.pf_bits = read_u32(h, 84);
    header.pf_r = read_u32(h, 88);
    header.pf_g = read_u32(h, 92);
    header.pf_b = read_u32(h, 96);
    header.pf_a = read_u32(h, 100);
    header.caps1 = read_u32(h, 104);
    header.caps2 = read_u32(h, 108);
    return header;
}

bool choose_format(const Header& h, Pixel_format& format)
{
    const bool rgb = h.pf_flags & DDPF_RGB;
    const bool rgb32_masks = h.pf_r == 0xff0000 && h.pf_g == 0xff00 && h.pf_b == 0xff;
    // Order matters. 32-bit RGB with these colour masks becomes A8R8G8B8 only with both the alpha
    // flag and the alpha mask. Otherwise the same header falls through to X8R8G8B8, whatever its
    // alpha mask.
    if (rgb && (h.pf_flags & DDPF_ALPHAPIXELS) && h.pf_bits == 32 && rgb32_masks && h.pf_a == 0xff000000)
        format = Pixel_format::A8R8G8B8;
    else if (rgb && h.pf_bits == 32 && rgb32_masks)
        format = Pixel_format::X8R8G8B8;
    else if (rgb && h.pf_bits == 16 && h.pf_r == 0xf800 && h.pf_g == 0x7e0 && h.pf_b == 0x1f)
        format = Pixel_format::R5G6B5;
    else if ((h.pf_flags & DDPF_FOURCC) && h.pf_fourcc == fourcc("DXT1"))
        format = Pixel_format::DXT1;
    else if ((h.pf_flags & DDPF_FOURCC) && h.pf_fourcc == fourcc("DXT2"))
        format = Pixel_format::DXT2;
    else if ((h.pf_flags & DDPF_FOURCC) && h.pf_fourcc == fourcc("DXT3"))
        format = Pixel_format::DXT3;
    else if ((h.pf_flags & DDPF_FOURCC) && h.pf_fourcc == fourcc("DXT4"))
        format = Pixel_format::DXT4;
    else if ((h.pf_flags & DDPF_FOURCC) && h.pf_fourcc == fourcc("DXT5"))
        format = Pixel_format::DXT5;
    else
        return false;
    return true;
}

// Length of the chain down to 1x1x1, taken from the largest extent: for 256x64x1, 256 halves eight
// times, giving 9 levels.
int max_levels(uint32_t width, uint32_t height, uint32_t depth)
{
    uint32_t largest = width > height ? width : height;
    if (depth > largest)
        largest = depth;
    int levels = 1;
    while (largest > 1)
    {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

uint32_t half(uint32_t extent)
{
    // Extents stop at 1, so a 4x1 level becomes 2x1 and then 1x1.
    return extent > 1 ? extent >> 1 : 1;
}

bool fail(std::string& error, const char* text)
{
    error = text;
    return false;
}

} // namespace

bool is_block_compressed(Pixel_format format)
{
    // Relies on the enum order: every value from DXT1 on is a block format.
    return format >= Pixel_format::DXT1;
}

int bytes_per_unit(Pixel_format format)
{
    switch (format)
    {
    case Pixel_format::A8R8G8B8:
    case Pixel_format::X8R8G8B8:
        return 4;
    case Pixel_format::R5G6B5:
        return 2;
    case Pixel_format::DXT1:
        return 8;
    default:
        return 16;
    }
}

size_t row_bytes(Pixel_format format, uint32_t width)
{
    // Block formats count 4x4 blocks, rounding up. DXT1 at width 10 has 3 blocks per row, so 24
    // bytes, and row_count for height 10 is 3.
    const size_t units = is_block_compressed(format) ? (size_t(width) + 3) / 4 : width;
    return units * bytes_per_unit(format);
}

uint32_t row_count(Pixel_format format, uint32_t height)
{
    return is_block_compressed(format) ? (height + 3) / 4 : height;
}

const char* pixel_format_name(Pixel_format format)
{
    static const char* const names[] = {"A8R8G8B8", "X8R8G8B8", "R5G6B5", "DXT1", "DXT2", "DXT3", "DXT4", "DXT5"};
    // Indexed by the enum value, so the list must keep the enum's order.
    return names[int(format)];
}

bool parse_dds(const uint8_t* data, size_t size, Dds_image& image, std::string& error)
{
    // Reset first, but an early failure still leaves any surfaces already pushed in image.
    image = Dds_image();
    if (size < 4 || read_u32(data, 0) != k_magic)
        return fail(error, "magic == 0x20534444");
    if (size < k_texel_offset)
        return fail(error, "read == sizeof(surface_desc)");
    if (read_u32(data, 4) != k_header_size)
        return fail(error, "surface_desc.dwSize == sizeof(surface_desc)");

    const Header h = read_header(data);
    if (!choose_format(h, image.format))
        return fail(error, "\"invalid dds format\"");
    if (h.width == 0 || h.height == 0 || h.width > k_max_extent || h.height > k_max_extent)
        return fail(error, "width and height within 1..65536");

    image.width = h.width;
    image.height = h.height;
    // A cube needs both the complex and the cube-map bits. A header carrying those and the volume
    // bit is taken as a cube.
    if ((h.caps1 & DDSCAPS_COMPLEX) && (h.caps2 & DDSCAPS2_CUBEMAP))
        image.kind = Texture_kind::CUBE;
    else if (h.caps2 & DDSCAPS2_VOLUME)
        image.kind = Texture_kind::VOLUME;

    if (image.kind != Texture_kind::PLAIN && h.width != h.height)
        return fail(error, "width == height");
    if (image.kind == Texture_kind::VOLUME)
    {
        if (h.depth == 0 || h.depth > k_max_extent)
            return fail(error, "depth within 1..65536");
        if (is_block_compressed(image.format))
            return fail(error, "\"invalid dds format\"");
        image.depth = h.depth;
    }

    // The header's count is used only when its flag is set and it is nonzero; otherwise there is
    // one level. The test against 32 reads the raw field even when the flag is clear.
    image.levels = (h.flags & DDSD_MIPMAPCOUNT) && h.mip_count > 0 ? int(h.mip_count) : 1;
    if (h.mip_count > 32 || image.levels > max_levels(image.width, image.height, image.depth))
        return fail(error, "mip-map count within the texture's level chain");

    int faces = 1;
    if (image.kind == Texture_kind::CUBE)
    {
        // Dividing by the +X bit moves the six face bits down to bits 0-5: caps2 0xE00 gives mask
        // 3, faces 0 and 1.
        image.face_mask = (h.caps2 / DDSCAPS2_CUBEMAP_POSITIVEX) & 0x3f;
        faces = 6;
    }

    const uint8_t* cursor = data + k_texel_offset;
    size_t remaining = size - k_texel_offset;
    for (int face = 0; face < faces; ++face)
    {
        // Absent faces take no bytes, so skipping them keeps the cursor on the next present face's
        // data.
        if (image.kind == Texture_kind::CUBE && !(image.face_mask & (1u << face)))
            continue;
        uint32_t width = image.width, height = image.height, depth = image.depth;
        for (int level = 0; level < image.levels; ++level)
        {
            Dds_surface surface;
            surface.face = face;
            surface.level = level;
            surface.width = width;
            surface.height = height;
            surface.depth = depth;
            surface.row_bytes = row_bytes(image.format, width);
            surface.rows = row_count(image.format, height);
            surface.size = surface.row_bytes * surface.rows * depth;
            // Checked before advancing, so remaining cannot wrap and no surface reaches past size.
            if (surface.size > remaining)
                return fail(error, "texel data within the resource");
            surface.data = cursor;
            cursor += surface.size;
            remaining -= surface.size;
            image.surfaces.push_back(surface);
            width = half(width);
            height = half(height);
            depth = half(depth);
        }
    }
    return true;
}

namespace {

void put_u32(std::string& out, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[offset + i] = char((value >> (8 * i)) & 0xff);
}

} // namespace

std::string encode_dds(const Dds_image& image)
{
    std::string out(k_texel_offset, '\0');
    put_u32(out, 0, k_magic);
    const size_t h = 4;
    const uint32_t DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PIXELFORMAT = 0x1000;
    const uint32_t DDSD_DEPTH = 0x800000, DDSCAPS_TEXTURE = 0x1000, DDSCAPS_MIPMAP = 0x400000;
    // The mip-map count flag is always set, and image.levels is written even when it is 1.
    uint32_t flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_MIPMAPCOUNT;
    uint32_t caps1 = DDSCAPS_TEXTURE, caps2 = 0;
    if (image.levels > 1)
        caps1 |= DDSCAPS_COMPLEX | DDSCAPS_MIPMAP;
    if (image.kind == Texture_kind::CUBE)
    {
        caps1 |= DDSCAPS_COMPLEX;
        // Multiplying by the +X bit undoes the division in parse_dds, putting face bit i back at
        // caps2 bit 10 + i.
        caps2 = DDSCAPS2_CUBEMAP | (image.face_mask & 0x3f) * DDSCAPS2_CUBEMAP_POSITIVEX;
    }
    else if (image.kind == Texture_kind::VOLUME)
    {
        flags |= DDSD_DEPTH;
        caps1 |= DDSCAPS_COMPLEX;
        caps2 = DDSCAPS2_VOLUME;
    }
    put_u32(out, h + 0, k_header_size);
    put_u32(out, h + 4, flags);
    put_u32(out, h + 8, image.height);
    put_u32(out, h + 12, image.width);
    put_u32(out, h + 20, image.kind == Texture_kind::VOLUME ? image.depth : 0);
    put_u32(out, h + 24, uint32_t(image.levels));
    put_u32(out, h + 72, 32);
    switch (image.format)
    {
    case Pixel_format::A8R8G8B8:
    case Pixel_format::X8R8G8B8:
        put_u32(out, h + 76, DDPF_RGB | (image.format == Pixel_format::A8R8G8B8 ? DDPF_ALPHAPIXELS : 0));
        put_u32(out, h + 84, 32);
        put_u32(out, h + 88, 0xff0000);
        put_u32(out, h + 92, 0xff00);
        put_u32(out, h + 96, 0xff);
        // X8R8G8B8 gets no alpha flag and a zero alpha mask, which choose_format reads back as
        // X8R8G8B8.
        put_u32(out, h + 100, image.format == Pixel_format::A8R8G8B8 ? 0xff000000 : 0);
        break;
    case Pixel_format::R5G6B5:
        put_u32(out, h + 76, DDPF_RGB);
        put_u32(out, h + 84, 16);
        put_u32(out, h + 88, 0xf800);
        put_u32(out, h + 92, 0x7e0);
        put_u32(out, h + 96, 0x1f);
        break;
    default:
        put_u32(out, h + 76, DDPF_FOURCC);
        // Only DXT formats reach here, and their names are exactly their four FourCC characters.
        put_u32(out, h + 80, fourcc(pixel_format_name(image.format)));
        break;
    }
    put_u32(out, h + 104, caps1);
    put_u32(out, h + 108, caps2);
    // The surfaces are not checked against the header; their count, sizes and order are written as
    // given.
    for (const Dds_surface& surface : image.surfaces)
        out.append(reinterpret_cast<const char*>(surface.data), surface.size);
    return out;
}
