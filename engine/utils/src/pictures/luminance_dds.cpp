/*
 * Reads and writes single-image 16-bit luminance DDS files. parse_luminance_dds checks the header
 * against the byte count and, on success, points the image at the pixel bytes in place, so the
 * caller's buffer must outlive the image. make_luminance_dds writes a header with the pitch and
 * flags the parser checks, then appends the pixels little-endian.
 */
#include "pictures/luminance_dds.h"

#include "core/assertion.h"
#include "core/log.h"
#include "pictures/dds_image.h"

#include <limits>

Luminance_dds_status parse_luminance_dds(const void* data, size_t size, const char* module, Luminance_image& image)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // read_dds_header needs the whole header.
    if (size < k_dds_header_bytes)
    {
        REFUSE(module, "truncated dds header: %zu bytes", size);
        return Luminance_dds_status::malformed;
    }
    const Dds_header header = read_dds_header(bytes);
    // Checks that the format tolerates: report them and go on.
    if (header.description_size != k_dds_description_size)
        LOG_CRITICAL("assert", "Assertion failed! (%s).", "surface_desc.dwSize == sizeof(surface_desc)");
    // Both the flag and a 16-bit count are required; anything else returns not_luminance with
    // `image` untouched.
    if ((header.pixel_format.flags & DDPF_LUMINANCE) == 0 || header.pixel_format.bits != 16)
    {
        REFUSE("assert", "Assertion failed! (%s).", "not L16 dds format");
        return Luminance_dds_status::not_luminance;
    }
    const uint32_t height = header.height;
    const uint32_t width = header.width;
    const uint64_t bytes_to_read = static_cast<uint64_t>(width) * 2;
    if ((header.flags & DDSD_PITCH) && header.pitch != bytes_to_read)
        LOG_CRITICAL("assert", "Assertion failed! (%s).", "surface_desc.lPitch==bytes_to_read");

    // Sides must fit the image's int32_t fields.
    const uint32_t largest = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
    const size_t available = size - k_dds_header_bytes;
    if (width > largest || height > largest)
    {
        REFUSE(module, "dds size %u x %u is out of range", width, height);
        return Luminance_dds_status::malformed;
    }
    // A picture without pixels must not be followed by any data.
    if ((width == 0 || height == 0) && available > 0)
    {
        REFUSE(module, "dds of %u x %u pixels followed by %zu bytes of data", width, height, available);
        return Luminance_dds_status::malformed;
    }
    // With both sides at most 2^31 - 1, the 64-bit product stays below 2^63. Example: 3 x 2 pixels
    // need 12 bytes.
    if (bytes_to_read * height > available)
    {
        REFUSE(module, "truncated dds: %u x %u pixels need %llu bytes, %zu present", width, height,
               static_cast<unsigned long long>(bytes_to_read * height), available);
        return Luminance_dds_status::malformed;
    }
    // A picture without pixels is empty whichever side is zero.
    const bool empty = width == 0 || height == 0;
    // A 0 x 5 header yields 0 x 0.
    image.width = empty ? 0 : static_cast<int32_t>(width);
    image.height = empty ? 0 : static_cast<int32_t>(height);
    // No copy: the image borrows the caller's bytes.
    image.pixels = bytes + k_dds_header_bytes;
    return Luminance_dds_status::loaded;
}

std::string make_luminance_dds(const uint16_t* pixels, int32_t width, int32_t height)
{
    ENGINE_ASSERT(width >= 0 && height >= 0);
    Dds_header header;
    header.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
    header.height = static_cast<uint32_t>(height);
    header.width = static_cast<uint32_t>(width);
    // Set to width x 2, so the parser's pitch check passes.
    header.pitch = static_cast<uint32_t>(width) * 2;
    header.pixel_format.flags = DDPF_LUMINANCE;
    header.pixel_format.bits = 16;
    header.pixel_format.red_mask = 0xffff;
    header.caps1 = DDSCAPS_TEXTURE;
    std::string file = write_dds_header(header);
    // Computed in size_t, so the product does not overflow int32_t.
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    file.reserve(k_dds_header_bytes + count * 2);
    for (size_t i = 0; i < count; ++i)
    {
        // Low byte first, as Luminance_image::pixel reads it: 0x1234 becomes 0x34, 0x12.
        file.push_back(static_cast<char>(pixels[i] & 0xff));
        file.push_back(static_cast<char>(pixels[i] >> 8));
    }
    return file;
}
