/*
 * Writes a single-level 2-D DDS file: it fills a header from the format and size, appends
 * level_bytes bytes from data and saves the whole content in one write.
 */
#include "pictures/dds_file.h"

#include "core/log.h"
#include "core/system_info.h"

bool write_dds_file(const std::string& path, Pixel_format format, uint32_t width, uint32_t height, const void* data)
{
    const bool compressed = is_block_compressed(format);
    const size_t size = level_bytes(format, width, height);
    Dds_header header;
    header.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | (compressed ? DDSD_LINEARSIZE : DDSD_PITCH);
    header.height = height;
    header.width = width;
    // Example: DXT1 at 8x8 is 2x2 blocks of 8 bytes, a pitch of 32; A8R8G8B8 at width 8 gives 32
    // bytes per row.
    header.pitch = uint32_t(compressed ? size : row_bytes(format, width));
    header.pixel_format = pixel_format_block(format);
    header.caps1 = DDSCAPS_TEXTURE;
    std::string content = write_dds_header(header);
    content.append(static_cast<const char*>(data), size);
    if (!System_info::write_file(path, content))
    {
        LOG_CRITICAL("dds_file", "cannot write %s", path.c_str());
        return false;
    }
    return true;
}
