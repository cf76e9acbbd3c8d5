/*
 * Encodes and decodes DDS headers as little-endian 32-bit fields at fixed offsets, maps pixel
 * format blocks to Pixel_format and back, and sizes texel rows and levels. parse_dds drives these.
 * It checks the magic, header size, format and extents, then decides the texture kind. It then
 * walks faces and levels, halving the extents per level and slicing each surface out of the
 * caller's buffer only once it fits. encode_dds builds a header from a Dds_image and appends its
 * surfaces' bytes in order, so a parsed image re-encodes with the same layout.
 */
#include "pictures/dds_image.h"

namespace {

const uint32_t k_magic = 0x20534444; // "DDS "
// Larger sizes exceed every device; the cap keeps all byte counts far from overflow.
const uint32_t k_max_extent = 65536;

// Offsets of the header's fields in the file.
const size_t k_at_description_size = 4;
const size_t k_at_flags = 8;
const size_t k_at_height = 12;
const size_t k_at_width = 16;
const size_t k_at_pitch = 20;
const size_t k_at_depth = 24;
const size_t k_at_mip_count = 28;
const size_t k_at_pixel_format_size = 76;
const size_t k_at_pixel_format_flags = 80;
const size_t k_at_fourcc = 84;
const size_t k_at_bits = 88;
const size_t k_at_red_mask = 92;
const size_t k_at_green_mask = 96;
const size_t k_at_blue_mask = 100;
const size_t k_at_alpha_mask = 104;
const size_t k_at_caps1 = 108;
const size_t k_at_caps2 = 112;
const uint32_t k_pixel_format_size = 32;

uint32_t read_u32(const uint8_t* data, size_t offset)
{
    // Little-endian on any host: the byte at offset holds the lowest bits. The caller must provide
    // four bytes from offset.
    return uint32_t(data[offset]) | uint32_t(data[offset + 1]) << 8 | uint32_t(data[offset + 2]) << 16 |
           uint32_t(data[offset + 3]) << 24;
}

void put_u32(std::string& out, size_t offset, uint32_t value)
{
    // Writes into a string that is already sized and never grows it, so offsets must lie within
    // the k_dds_header_bytes that write_dds_header allocates.
    for (int i = 0; i < 4; ++i)
        out[offset + i] = char((value >> (8 * i)) & 0xff);
}

uint32_t fourcc(const char* code)
{
    // The first four characters as a little-endian word, with the first character in the lowest
    // byte, the same way read_u32 reads the fourcc field from a file.
    return read_u32(reinterpret_cast<const uint8_t*>(code), 0);
}

int max_levels(uint32_t width, uint32_t height, uint32_t depth)
{
    // Counts the halvings of the largest extent down to 1, plus one. Example: 256x64x1 gives 9
    // levels; 5x3x1 gives 3 (5, 2, 1).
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
    // Halves with rounding down but never below 1, so the short side of a non-square chain stays 1
    // while the long side keeps shrinking.
    return extent > 1 ? extent >> 1 : 1;
}

bool fail(std::string& error, const char* text)
{
    error = text;
    return false;
}

} // namespace

Dds_header read_dds_header(const uint8_t* data)
{
    Dds_header header;
    // Only the fields; the pixel format block's own size at k_at_pixel_format_size is neither read
    // nor checked.
    header.description_size = read_u32(data, k_at_description_size);
    header.flags = read_u32(data, k_at_flags);
    header.height = read_u32(data, k_at_height);
    header.width = read_u32(data, k_at_width);
    header.pitch = read_u32(data, k_at_pitch);
    header.depth = read_u32(data, k_at_depth);
    header.mip_count = read_u32(data, k_at_mip_count);
    header.pixel_format.flags = read_u32(data, k_at_pixel_format_flags);
    header.pixel_format.fourcc = read_u32(data, k_at_fourcc);
    header.pixel_format.bits = read_u32(data, k_at_bits);
    header.pixel_format.red_mask = read_u32(data, k_at_red_mask);
    header.pixel_format.green_mask = read_u32(data, k_at_green_mask);
    header.pixel_format.blue_mask = read_u32(data, k_at_blue_mask);
    header.pixel_format.alpha_mask = read_u32(data, k_at_alpha_mask);
    header.caps1 = read_u32(data, k_at_caps1);
    header.caps2 = read_u32(data, k_at_caps2);
    return header;
}

std::string write_dds_header(const Dds_header& header)
{
    // Starts zeroed, so reserved bytes stay 0. The pixel format size is always written as
    // k_pixel_format_size, whatever the header holds.
    std::string out(k_dds_header_bytes, '\0');
    put_u32(out, 0, k_magic);
    put_u32(out, k_at_description_size, header.description_size);
    put_u32(out, k_at_flags, header.flags);
    put_u32(out, k_at_height, header.height);
    put_u32(out, k_at_width, header.width);
    put_u32(out, k_at_pitch, header.pitch);
    put_u32(out, k_at_depth, header.depth);
    put_u32(out, k_at_mip_count, header.mip_count);
    put_u32(out, k_at_pixel_format_size, k_pixel_format_size);
    put_u32(out, k_at_pixel_format_flags, header.pixel_format.flags);
    put_u32(out, k_at_fourcc, header.pixel_format.fourcc);
    put_u32(out, k_at_bits, header.pixel_format.bits);
    put_u32(out, k_at_red_mask, header.pixel_format.red_mask);
    put_u32(out, k_at_green_mask, header.pixel_format.green_mask);
    put_u32(out, k_at_blue_mask, header.pixel_format.blue_mask);
    put_u32(out, k_at_alpha_mask, header.pixel_format.alpha_mask);
    put_u32(out, k_at_caps1, header.caps1);
    put_u32(out, k_at_caps2, header.caps2);
    return out;
}

bool choose_pixel_format(const Dds_pixel_format_block& block, Pixel_format& format)
{
    const bool rgb = block.flags & DDPF_RGB;
    const bool rgb32_masks = block.red_mask == 0xff0000 && block.green_mask == 0xff00 && block.blue_mask == 0xff;
    const bool has_fourcc = block.flags & DDPF_FOURCC;
    // The alpha variant is tested first because the X8R8G8B8 test ignores the alpha flag and mask
    // and would match an A8R8G8B8 block too. RGB masks must match exactly; any other mask layout
    // is refused.
    if (rgb && (block.flags & DDPF_ALPHAPIXELS) && block.bits == 32 && rgb32_masks && block.alpha_mask == 0xff000000)
        format = Pixel_format::A8R8G8B8;
    else if (rgb && block.bits == 32 && rgb32_masks)
        format = Pixel_format::X8R8G8B8;
    else if (rgb && block.bits == 16 && block.red_mask == 0xf800 && block.green_mask == 0x7e0 &&
             block.blue_mask == 0x1f)
        format = Pixel_format::R5G6B5;
    else if (has_fourcc && block.fourcc == fourcc("DXT1"))
        format = Pixel_format::DXT1;
    else if (has_fourcc && block.fourcc == fourcc("DXT2"))
        format = Pixel_format::DXT2;
    else if (has_fourcc && block.fourcc == fourcc("DXT3"))
        format = Pixel_format::DXT3;
    else if (has_fourcc && block.fourcc == fourcc("DXT4"))
        format = Pixel_format::DXT4;
    else if (has_fourcc && block.fourcc == fourcc("DXT5"))
        format = Pixel_format::DXT5;
    else
        return false;
    return true;
}

Dds_pixel_format_block pixel_format_block(Pixel_format format)
{
    Dds_pixel_format_block block;
    switch (format)
    {
    case Pixel_format::A8R8G8B8:
    case Pixel_format::X8R8G8B8:
        // Shared case where only the alpha flag and mask differ. Each block built here reads back
        // through choose_pixel_format as the same format.
        block.flags = DDPF_RGB | (format == Pixel_format::A8R8G8B8 ? DDPF_ALPHAPIXELS : 0);
        block.bits = 32;
        block.red_mask = 0xff0000;
        block.green_mask = 0xff00;
        block.blue_mask = 0xff;
        block.alpha_mask = format == Pixel_format::A8R8G8B8 ? 0xff000000 : 0;
        break;
    case Pixel_format::R5G6B5:
        block.flags = DDPF_RGB;
        block.bits = 16;
        block.red_mask = 0xf800;
        block.green_mask = 0x7e0;
        block.blue_mask = 0x1f;
        break;
    default:
        block.flags = DDPF_FOURCC;
        // DXT formats take their fourcc from the name table, e.g. DXT5 from "DXT5".
        block.fourcc = fourcc(pixel_format_name(format));
        break;
    }
    return block;
}

bool is_block_compressed(Pixel_format format)
{
    // Relies on the enum order: every value from DXT1 on is block-compressed.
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
        // DXT2 to DXT5 use 16-byte 4x4 blocks, DXT1 8-byte ones.
        return 16;
    }
}

size_t row_bytes(Pixel_format format, uint32_t width)
{
    // Block formats count 4-texel-wide blocks, rounded up. DXT5 at width 5 is 2 blocks, 32 bytes;
    // A8R8G8B8 at width 5 is 20 bytes.
    const size_t units = is_block_compressed(format) ? (size_t(width) + 3) / 4 : width;
    return units * bytes_per_unit(format);
}

uint32_t row_count(Pixel_format format, uint32_t height)
{
    // Rows of 4x4 blocks for DXT; a height of 1 still takes one block row.
    return is_block_compressed(format) ? (height + 3) / 4 : height;
}

size_t level_bytes(Pixel_format format, uint32_t width, uint32_t height)
{
    return row_bytes(format, width) * row_count(format, height);
}

const char* pixel_format_name(Pixel_format format)
{
    static const char* const names[] = {"A8R8G8B8", "X8R8G8B8", "R5G6B5", "DXT1", "DXT2", "DXT3", "DXT4", "DXT5"};
    // Indexed by the enum's value, so the table must follow the enum's order.
    return names[int(format)];
}

bool parse_dds(const uint8_t* data, size_t size, Dds_image& image, std::string& error)
{
    // Reset first. A failed check can still leave fields set before it, such as the format or
    // size.
    image = Dds_image();
    // The magic needs 4 bytes and the header k_dds_header_bytes before either is read.
    if (size < 4 || read_u32(data, 0) != k_magic)
        return fail(error, "magic == 0x20534444");
    if (size < k_dds_header_bytes)
        return fail(error, "read == sizeof(surface_desc)");
    const Dds_header h = read_dds_header(data);
    if (h.description_size != k_dds_description_size)
        return fail(error, "surface_desc.dwSize == sizeof(surface_desc)");
    if (!choose_pixel_format(h.pixel_format, image.format))
        return fail(error, "\"invalid dds format\"");
    if (h.width == 0 || h.height == 0 || h.width > k_max_extent || h.height > k_max_extent)
        return fail(error, "width and height within 1..65536");

    image.width = h.width;
    image.height = h.height;
    // A cube needs both COMPLEX and CUBEMAP. VOLUME is looked at only when the texture is not a
    // cube; otherwise the reset kind PLAIN stays.
    if ((h.caps1 & DDSCAPS_COMPLEX) && (h.caps2 & DDSCAPS2_CUBEMAP))
        image.kind = Texture_kind::CUBE;
    else if (h.caps2 & DDSCAPS2_VOLUME)
        image.kind = Texture_kind::VOLUME;

    // Cube and volume textures must be square.
    if (image.kind != Texture_kind::PLAIN && h.width != h.height)
        return fail(error, "width == height");
    if (image.kind == Texture_kind::VOLUME)
    {
        // Only volumes take a depth. Other kinds keep depth 1, so it never multiplies their
        // surface sizes.
        if (h.depth == 0 || h.depth > k_max_extent)
            return fail(error, "depth within 1..65536");
        if (is_block_compressed(image.format))
            return fail(error, "\"invalid dds format\"");
        image.depth = h.depth;
    }

    // The header's count is used only with DDSD_MIPMAPCOUNT set and a count above 0; otherwise
    // there is one level.
    image.levels = (h.flags & DDSD_MIPMAPCOUNT) && h.mip_count > 0 ? int(h.mip_count) : 1;
    // A count above 32 is refused even without the flag, as is a chain longer than the extents
    // allow: a 256x64 texture allows at most 9 levels.
    if (h.mip_count > 32 || image.levels > max_levels(image.width, image.height, image.depth))
        return fail(error, "mip-map count within the texture's level chain");

    int faces = 1;
    if (image.kind == Texture_kind::CUBE)
    {
        // Dividing by DDSCAPS2_CUBEMAP_POSITIVEX shifts the six face flags down to bits 0-5 of
        // face_mask.
        image.face_mask = (h.caps2 / DDSCAPS2_CUBEMAP_POSITIVEX) & 0x3f;
        faces = 6;
    }

    const uint8_t* cursor = data + k_dds_header_bytes;
    size_t remaining = size - k_dds_header_bytes;
    for (int face = 0; face < faces; ++face)
    {
        // Absent faces are skipped without using any bytes; the surfaces keep their face numbers,
        // so numbering can have gaps.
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
            // Example: DXT1 at 4x4 with 3 levels is 8 bytes per level, because the 2x2 and 1x1
            // levels still fill one block each.
            surface.size = surface.row_bytes * surface.rows * depth;
            // Checked before advancing, so cursor never passes data + size. Bytes after the last
            // surface are ignored.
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

std::string encode_dds(const Dds_image& image)
{
    Dds_header header;
    // MIPMAPCOUNT is always set and mip_count is written as levels. The pitch stays 0, with
    // neither PITCH nor LINEARSIZE flagged.
    header.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_MIPMAPCOUNT;
    header.caps1 = DDSCAPS_TEXTURE;
    if (image.levels > 1)
        header.caps1 |= DDSCAPS_COMPLEX | DDSCAPS_MIPMAP;
    if (image.kind == Texture_kind::CUBE)
    {
        header.caps1 |= DDSCAPS_COMPLEX;
        // Multiplying by DDSCAPS2_CUBEMAP_POSITIVEX undoes parse_dds's division and puts the face
        // bits back at their header positions.
        header.caps2 = DDSCAPS2_CUBEMAP | (image.face_mask & 0x3f) * DDSCAPS2_CUBEMAP_POSITIVEX;
    }
    else if (image.kind == Texture_kind::VOLUME)
    {
        // Only volumes write a depth and the DDSD_DEPTH flag.
        header.flags |= DDSD_DEPTH;
        header.caps1 |= DDSCAPS_COMPLEX;
        header.caps2 = DDSCAPS2_VOLUME;
        header.depth = image.depth;
    }
    header.height = image.height;
    header.width = image.width;
    header.mip_count = uint32_t(image.levels);
    header.pixel_format = pixel_format_block(image.format);
    std::string out = write_dds_header(header);
    for (const Dds_surface& surface : image.surfaces)
        out.append(reinterpret_cast<const char*>(surface.data), surface.size);
    return out;
}
