#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Pictures on disk for the content tools: any format stb_image reads (PNG of
// 8 or 16 bits per channel, TGA, BMP, JPEG, PNM, ...), converted on loading
// into the two layouts the tools work on.
namespace Picture_file {

// What a file stores, as the Direct3D format numbers that the tools' messages
// quote.
enum Stored_format
{
    STORED_UNKNOWN = 0,
    STORED_R8G8B8 = 20,
    STORED_A8R8G8B8 = 21,
    STORED_A16B16G16R16 = 36, // colour with 16 bits per channel
    STORED_L8 = 50,
    STORED_A8L8 = 51,
    STORED_L16 = 81,
};

struct Info
{
    int width = 0;
    int height = 0;
    Stored_format stored_format = STORED_UNKNOWN;
};

// 8 bits per channel, four bytes per pixel in the order R, G, B, A; rows top
// to bottom.
struct Rgba
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// One 16-bit luminance word per pixel, rows top to bottom.
struct L16
{
    int width = 0;
    int height = 0;
    std::vector<uint16_t> pixels;
};

// Each returns false with the reason in `error` when the file cannot be read.
bool read_info(const std::string& file, Info& info, std::string& error);
// Without `keep_alpha` every pixel comes out opaque (alpha 255), as a picture
// loaded without an alpha channel. 16-bit channels keep their high byte.
bool load_rgba(const std::string& file, bool keep_alpha, Rgba& picture, std::string& error);
// Colour becomes luminance (grey stays exact); 8-bit channels are scaled by
// 257, so white is 65535.
bool load_l16(const std::string& file, L16& picture, std::string& error);

} // namespace Picture_file
