#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An image as 8-bit R, G, B, A texels, rows top to bottom.
struct Rgba_image
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> texels;
};

// Decodes a window icon or cursor picture: any format stb_image reads (PNG,
// BMP, TGA, ...), or a Windows icon file, whose largest PNG or 32-bit
// bitmap entry is taken. False for anything else or damaged data.
bool decode_icon_image(const std::string& bytes, Rgba_image& image);
