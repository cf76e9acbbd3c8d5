/*
 * Reads and writes 16-bit luminance DDS files, a 128-byte little-endian header followed by rows of
 * two-byte pixels. parse_luminance_dds checks the header and the data length and hands back width,
 * height and a pointer into the caller's buffer without copying, so that buffer must outlive the
 * image. make_luminance_dds builds the matching header and pixel bytes. Some header checks only
 * log and let parsing continue.
 */
#include "luminance_dds.h"

#include "assertion.h"
#include "log.h"

#include <limits>

namespace {

const size_t k_header_size = 128;
const uint32_t k_magic = 0x20534444; // "DDS "
const uint32_t k_description_size = 124;

const uint32_t k_flag_caps = 0x1;
const uint32_t k_flag_height = 0x2;
const uint32_t k_flag_width = 0x4;
const uint32_t k_flag_pitch = 0x8;
const uint32_t k_flag_pixel_format = 0x1000;
const uint32_t k_pixel_format_luminance = 0x20000;
const uint32_t k_pixel_format_size = 32;
const uint32_t k_caps_texture = 0x1000;

// Offsets in the file.
const size_t k_at_description_size = 4;
const size_t k_at_flags = 8;
const size_t k_at_height = 12;
const size_t k_at_width = 16;
const size_t k_at_pitch = 20;
const size_t k_at_pixel_format_size = 76;
const size_t k_at_pixel_format_flags = 80;
const size_t k_at_bit_count = 88;
const size_t k_at_red_mask = 92;
const size_t k_at_caps = 108;

// Little-endian whatever the host order, so headers read the same on every platform.
uint32_t read_u32(const uint8_t* bytes, size_t offset)
{
    const uint8_t* p = bytes + offset;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void write_u32(std::string& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

} // namespace

Luminance_dds_status parse_luminance_dds(const void* data, size_t size, const char* module, Luminance_image& image)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (size < k_header_size)
    {
        REFUSE(module, "truncated dds header: %zu bytes", size);
        return Luminance_dds_status::malformed;
    }
    // Checks that the format tolerates: report them and go on.
    if (read_u32(bytes, k_at_description_size) != k_description_size)
        LOG_CRITICAL("assert", "Assertion failed! (%s).", "surface_desc.dwSize == sizeof(surface_desc)");
    // Files that are not 16-bit luminance return not_luminance rather than malformed;
    // Area_map::read_area_map keeps its current map on the former and clears it on the latter.
    if ((read_u32(bytes, k_at_pixel_format_flags) & k_pixel_format_luminance) == 0 ||
        read_u32(bytes, k_at_bit_count) != 16)
    {
        REFUSE("assert", "Assertion failed! (%s).", "not L16 dds format");
        return Luminance_dds_status::not_luminance;
    }
    const uint32_t height = read_u32(bytes, k_at_height);
    const uint32_t width = read_u32(bytes, k_at_width);
    // Two bytes per pixel, computed in 64 bits so a huge width cannot wrap before the range check
    // below.
    const uint64_t bytes_to_read = static_cast<uint64_t>(width) * 2;
    if ((read_u32(bytes, k_at_flags) & k_flag_pitch) && read_u32(bytes, k_at_pitch) != bytes_to_read)
        LOG_CRITICAL("assert", "Assertion failed! (%s).", "surface_desc.lPitch==bytes_to_read");

    // Sides are kept within int32_t so that they fit the image's int32_t fields.
    const uint32_t largest = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
    const size_t available = size - k_header_size;
    if (width > largest || height > largest)
    {
        REFUSE(module, "dds size %u x %u is out of range", width, height);
        return Luminance_dds_status::malformed;
    }
    // A picture with a zero side must have no pixel data after the header: 0 x 5 followed by 10
    // bytes is refused.
    if ((width == 0 || height == 0) && available > 0)
    {
        REFUSE(module, "dds of %u x %u pixels followed by %zu bytes of data", width, height, available);
        return Luminance_dds_status::malformed;
    }
    // Bytes beyond the pixels are accepted and only too few are refused; 3 x 2 pixels need 12
    // bytes after the header.
    if (bytes_to_read * height > available)
    {
        REFUSE(module, "truncated dds: %u x %u pixels need %llu bytes, %zu present", width, height,
               static_cast<unsigned long long>(bytes_to_read * height), available);
        return Luminance_dds_status::malformed;
    }
    // A picture without pixels is empty whichever side is zero.
    const bool empty = width == 0 || height == 0;
    image.width = empty ? 0 : static_cast<int32_t>(width);
    image.height = empty ? 0 : static_cast<int32_t>(height);
    image.pixels = bytes + k_header_size;
    return Luminance_dds_status::loaded;
}

std::string make_luminance_dds(const uint16_t* pixels, int32_t width, int32_t height)
{
    ENGINE_ASSERT(width >= 0 && height >= 0);
    // size_t products: a 1000 x 1000 picture makes a file of 128 + 2000000 bytes.
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::string file(k_header_size + count * 2, '\0');
    write_u32(file, 0, k_magic);
    write_u32(file, k_at_description_size, k_description_size);
    write_u32(file, k_at_flags, k_flag_caps | k_flag_height | k_flag_width | k_flag_pitch | k_flag_pixel_format);
    write_u32(file, k_at_height, static_cast<uint32_t>(height));
    write_u32(file, k_at_width, static_cast<uint32_t>(width));
    // The pitch is width * 2, the value the parser compares against when the pitch flag is set.
    write_u32(file, k_at_pitch, static_cast<uint32_t>(width) * 2);
    write_u32(file, k_at_pixel_format_size, k_pixel_format_size);
    write_u32(file, k_at_pixel_format_flags, k_pixel_format_luminance);
    write_u32(file, k_at_bit_count, 16);
    write_u32(file, k_at_red_mask, 0xffff);
    write_u32(file, k_at_caps, k_caps_texture);
    for (size_t i = 0; i < count; ++i)
    {
        // Low byte first, as the parser's reader expects.
        file[k_header_size + 2 * i] = static_cast<char>(pixels[i] & 0xff);
        file[k_header_size + 2 * i + 1] = static_cast<char>(pixels[i] >> 8);
    }
    return file;
}
