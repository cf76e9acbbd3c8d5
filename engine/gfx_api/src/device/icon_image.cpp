/*
 * Turns icon or picture bytes into top-down RGBA texels. A buffer that starts with an icon
 * directory (reserved 0, type 1) has its largest entry chosen, which is decoded by stb_image when
 * it begins with the PNG signature and by decode_icon_bitmap otherwise; any other buffer goes to
 * stb_image whole. Each offset and length read from the data is checked against the buffer before
 * it is used.
 */
#include "device/icon_image.h"

#include <stb_image.h>

#include <cstring>

namespace {

// Little-endian: bytes 0x34 0x12 give 0x1234.
uint32_t read_u16(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

uint32_t read_u32(const uint8_t* p)
{
    return read_u16(p) | read_u16(p + 2) << 16;
}

bool decode_with_stb(const uint8_t* data, size_t size, Rgba_image& image)
{
    // stb_image takes the length as an int, so larger buffers are refused.
    if (size > 0x7fffffff)
        return false;
    int width = 0, height = 0, channels = 0;
    // Asking for 4 channels makes stb return RGBA whatever the source holds; channels only reports
    // the source's own count.
    stbi_uc* pixels = stbi_load_from_memory(data, int(size), &width, &height, &channels, 4);
    if (!pixels)
        return false;
    image.width = width;
    image.height = height;
    image.texels.assign(pixels, pixels + size_t(width) * height * 4);
    stbi_image_free(pixels);
    return true;
}

// A 32-bit icon bitmap: a BITMAPINFOHEADER whose height counts the colour
// rows and the mask rows, then B, G, R, A rows bottom to top.
bool decode_icon_bitmap(const uint8_t* data, size_t size, Rgba_image& image)
{
    if (size < 40 || read_u32(data) < 40)
        return false;
    const int32_t width = int32_t(read_u32(data + 4));
    // The header height counts colour and mask rows, so a 32 x 64 header means 32 colour rows; the
    // mask is not read.
    const int32_t height = int32_t(read_u32(data + 8)) / 2;
    const uint32_t bits = read_u16(data + 14), compression = read_u32(data + 16);
    const size_t header = read_u32(data);
    // Only uncompressed 32-bit bitmaps up to 1024 x 1024 whose rows fit after the header are
    // taken; the header size is its own first field.
    if (bits != 32 || compression != 0 || width <= 0 || height <= 0 || width > 1024 || height > 1024 ||
        header > size || size - header < size_t(width) * height * 4)
        return false;
    image.width = width;
    image.height = height;
    image.texels.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
    {
        // Stored rows run bottom to top, so output row 0 reads the last stored row.
        const uint8_t* row = data + header + size_t(height - 1 - y) * width * 4;
        uint8_t* out = &image.texels[size_t(y) * width * 4];
        for (int x = 0; x < width; ++x)
        {
            out[x * 4 + 0] = row[x * 4 + 2];
            out[x * 4 + 1] = row[x * 4 + 1];
            out[x * 4 + 2] = row[x * 4 + 0];
            out[x * 4 + 3] = row[x * 4 + 3];
        }
    }
    return true;
}

} // namespace

bool decode_icon_image(const std::string& bytes, Rgba_image& image)
{
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t size = bytes.size();
    if (size >= 6 && read_u16(data) == 0 && read_u16(data + 2) == 1)
    {
        const size_t count = read_u16(data + 4);
        size_t best = 0, best_area = 0;
        // Entries are 16 bytes after the 6-byte directory; the loop stops at the first entry that
        // does not fit in the buffer.
        for (size_t i = 0; i < count && 6 + (i + 1) * 16 <= size; ++i)
        {
            const uint8_t* entry = data + 6 + i * 16;
            const size_t w = entry[0] ? entry[0] : 256, h = entry[1] ? entry[1] : 256;
            const size_t length = read_u32(entry + 8), offset = read_u32(entry + 12);
            // Entries whose data lies outside the buffer are skipped, and only a strictly larger
            // area replaces the best, so the first of equal sizes wins: 32x32 (1024) then 0x0
            // (256x256, 65536) picks the second.
            if (offset > size || length > size - offset || w * h <= best_area)
                continue;
            // best is the index plus one, so 0 means no entry qualified.
            best = i + 1;
            best_area = w * h;
        }
        if (!best)
            return false;
        const uint8_t* entry = data + 6 + (best - 1) * 16;
        const uint8_t* picture = data + read_u32(entry + 12);
        const size_t length = read_u32(entry + 8);
        static const uint8_t png_magic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        if (length >= 8 && std::memcmp(picture, png_magic, 8) == 0)
            return decode_with_stb(picture, length, image);
        return decode_icon_bitmap(picture, length, image);
    }
    return decode_with_stb(data, size, image);
}
