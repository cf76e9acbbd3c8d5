// Feeds arbitrary bytes to the DDS reader. What it accepts must lie inside
// the input, decode without reading past its surfaces, and survive a write
// and a second read with the same layout.

#include "pictures/dds_image.h"
#include "pictures/dxt_decoder.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Dds_image image;
    std::string error;
    if (!parse_dds(data, size, image, error))
        return 0;

    unsigned sum = 0;
    for (const Dds_surface& surface : image.surfaces)
    {
        if (surface.data < data || surface.data + surface.size > data + size)
            std::abort();
        for (size_t i = 0; i < surface.size; ++i)
            sum += surface.data[i];
        if (is_block_compressed(image.format) && size_t(surface.width) * surface.height <= (1u << 16))
            sum += decode_dxt(image.format, surface.data, surface.width, surface.height).size();
    }

    const std::string written = encode_dds(image);
    Dds_image again;
    if (!parse_dds(reinterpret_cast<const uint8_t*>(written.data()), written.size(), again, error) ||
        again.format != image.format || again.kind != image.kind || again.levels != image.levels ||
        again.surfaces.size() != image.surfaces.size())
        std::abort();
    return sum == 0xdeadbeef ? 1 : 0;
}
