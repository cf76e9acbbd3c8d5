#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The bitmap font of the on-screen display: the printable ASCII characters
// 32-126 side by side in one row of a 2048 x 32 texture. The display samples
// character c from the texels ((c - 32) * 13.33 - 6) to that plus 13 across,
// and from 0.125 to 0.8125 of the height down, and draws them 8 x 14 pixels
// large; each glyph is centred in that cell, white, with its coverage as
// alpha.
namespace Charset_font {

constexpr int k_width = 2048;
constexpr int k_height = 32;
constexpr int k_first = 32;
constexpr int k_last = 126;
constexpr float k_pitch = 13.33f;

// Texel columns [left, left + 13) and rows [4, 26) of the cell of `c`.
inline float cell_left(int c)
{
    return (c - k_first) * k_pitch - 6.0f;
}
constexpr int k_cell_width = 13;
constexpr int k_cell_top = 4;     // 0.125 of the height
constexpr int k_cell_bottom = 26; // 0.8125 of the height

// Renders the font with pango into texels in the byte order B, G, R, A (the
// memory layout of A8R8G8B8), rows top to bottom. Empty when the font cannot
// be laid out.
std::vector<uint8_t> render(const std::string& family);

} // namespace Charset_font
