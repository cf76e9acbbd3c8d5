// Sprite pictures: the DDS header as sprites read it, then every tile of the
// picture copied out of the file's bytes.

#include "sprites/sprite_picture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Sprite_picture picture;
    if (!decode_sprite_dds(data, size, "fuzz.dds", picture))
        return 0;
    // Large pictures take long to walk without finding more.
    if (static_cast<size_t>(picture.width) * picture.height > 4096u * 4096u)
        return 0;
    const Pixel_format layout = texel_layout(picture.format);
    const size_t pitch = row_bytes(layout, 256);
    std::vector<unsigned char> tile(level_bytes(layout, 256, 256));
    for (int y = 0; y < picture.height; y += 256)
        for (int x = 0; x < picture.width; x += 256)
            copy_tile(picture, x, y, tile.data(), pitch);
    return 0;
}
