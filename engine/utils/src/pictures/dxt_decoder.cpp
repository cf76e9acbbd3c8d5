/*
 * Decodes DXT1 to DXT5 block-compressed surfaces into bytes in the order B, G, R, A. decode_dxt
 * walks the 4x4 blocks row by row. It decodes each block's colour half into sixteen colours, and
 * for formats other than DXT1 it then writes the alpha channel over them from the block's leading
 * alpha half, by explicit nibbles for DXT2 and DXT3 and by an interpolated palette otherwise.
 * Texels of edge blocks that fall outside width x height are dropped.
 */
#include "pictures/dxt_decoder.h"

namespace {

struct Colour
{
    uint8_t b, g, r, a;
};

// Widens the 5- and 6-bit channels to 8 bits by repeating their top bits in the low bits, so full
// scale reaches 255: r = 31 gives 31 << 3 | 31 >> 2 = 248 | 7 = 255.
Colour expand_565(uint16_t value)
{
    const uint8_t r = (value >> 11) & 0x1f, g = (value >> 5) & 0x3f, b = value & 0x1f;
    return Colour{uint8_t(b << 3 | b >> 2), uint8_t(g << 2 | g >> 4), uint8_t(r << 3 | r >> 2), 255};
}

// Truncating weighted average of each channel, always opaque: weights 2 and 1 on channels 255 and
// 0 give 510 / 3 = 170.
Colour mix(const Colour& a, const Colour& b, int weight_a, int weight_b)
{
    const int total = weight_a + weight_b;
    return Colour{uint8_t((a.b * weight_a + b.b * weight_b) / total), uint8_t((a.g * weight_a + b.g * weight_b) / total),
                  uint8_t((a.r * weight_a + b.r * weight_b) / total), 255};
}

uint16_t read_u16(const uint8_t* p)
{
    // Little-endian: bytes 0x34, 0x12 give 0x1234.
    return uint16_t(p[0] | p[1] << 8);
}

// The colour half of a block: two 5:6:5 end points and 2-bit indices. DXT1
// blocks whose first end point is not greater use three colours and
// transparent black; the other formats always use four colours.
void decode_colour_block(const uint8_t* block, bool allow_transparent, Colour out[16])
{
    const uint16_t c0 = read_u16(block), c1 = read_u16(block + 2);
    Colour palette[4];
    palette[0] = expand_565(c0);
    palette[1] = expand_565(c1);
    // With allow_transparent false the four-colour mode is forced whatever the end points are; in
    // DXT1, equal end points take the three-colour branch.
    if (c0 > c1 || !allow_transparent)
    {
        palette[2] = mix(palette[0], palette[1], 2, 1);
        palette[3] = mix(palette[0], palette[1], 1, 2);
    }
    else
    {
        palette[2] = mix(palette[0], palette[1], 1, 1);
        palette[3] = Colour{0, 0, 0, 0};
    }
    // Texel i takes row i / 4 from byte 4 + row and its 2-bit index from bits 2 * (i % 4), low
    // bits first; i = 6 reads bits 4 and 5 of byte 5.
    for (int i = 0; i < 16; ++i)
        out[i] = palette[(block[4 + i / 4] >> (2 * (i % 4))) & 3];
}

// Four bits per texel, low nibble first; repeating the nibble maps 0xA to 0xAA and 0xF to 255.
void decode_explicit_alpha(const uint8_t* block, Colour out[16])
{
    for (int i = 0; i < 16; ++i)
    {
        const uint8_t nibble = (block[i / 2] >> (4 * (i % 2))) & 0xf;
        out[i].a = uint8_t(nibble << 4 | nibble);
    }
}

void decode_interpolated_alpha(const uint8_t* block, Colour out[16])
{
    const int a0 = block[0], a1 = block[1];
    // When a0 > a1, six values are interpolated between the ends, otherwise four plus 0 and 255;
    // a0 = 200 and a1 = 100 give palette[2] = (6 * 200 + 100) / 7 = 185.
    int palette[8] = {a0, a1};
    if (a0 > a1)
        for (int i = 1; i < 7; ++i)
            palette[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    else
    {
        for (int i = 1; i < 5; ++i)
            palette[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
    // The 48 bits of 3-bit indices are gathered little-endian into one word, so indices that
    // straddle a byte boundary read with one shift.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        out[i].a = uint8_t(palette[(bits >> (3 * i)) & 7]);
}

} // namespace

std::vector<uint8_t> decode_dxt(Pixel_format format, const uint8_t* blocks, uint32_t width, uint32_t height)
{
    std::vector<uint8_t> texels(size_t(width) * height * 4);
    // Rounded up to whole blocks: a width of 5 needs 2 block columns.
    const uint32_t blocks_x = (width + 3) / 4, blocks_y = (height + 3) / 4;
    // Stride between blocks, which lie row-major in `blocks`.
    const size_t block_size = bytes_per_unit(format);
    for (uint32_t by = 0; by < blocks_y; ++by)
        for (uint32_t bx = 0; bx < blocks_x; ++bx)
        {
            const uint8_t* block = blocks + (size_t(by) * blocks_x + bx) * block_size;
            Colour colours[16];
            if (format == Pixel_format::DXT1)
                decode_colour_block(block, true, colours);
            else
            {
                // The colour half follows an 8-byte alpha half.
                decode_colour_block(block + 8, false, colours);
                if (format == Pixel_format::DXT2 || format == Pixel_format::DXT3)
                    decode_explicit_alpha(block, colours);
                else
                    decode_interpolated_alpha(block, colours);
            }
            for (int i = 0; i < 16; ++i)
            {
                const uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                // Clips edge blocks: with width 5, block column 1 covers x = 4..7, and x = 5..7
                // are skipped.
                if (x >= width || y >= height)
                    continue;
                uint8_t* texel = &texels[(size_t(y) * width + x) * 4];
                texel[0] = colours[i].b;
                texel[1] = colours[i].g;
                texel[2] = colours[i].r;
                texel[3] = colours[i].a;
            }
        }
    return texels;
}
