#pragma once

// An independent reader for the DDS files the content tools write: the header
// fields the engine's readers look at, and a decoder of DXT1/DXT5 blocks
// written from the format's description, so that tests can check the
// compressed pictures against their sources.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct Dds_test_file
{
    uint32_t magic = 0;
    uint32_t description_size = 0;
    uint32_t flags = 0;
    uint32_t height = 0;
    uint32_t width = 0;
    uint32_t pitch_or_linear_size = 0;
    uint32_t pixel_format_flags = 0;
    std::string four_cc;
    uint32_t bit_count = 0;
    uint32_t masks[4] = {};
    uint32_t caps = 0;
    std::vector<uint8_t> data; // everything after the 128-byte header

    bool is_dxt1() const { return (pixel_format_flags & 0x4) && four_cc == "DXT1"; }
    bool is_dxt5() const { return (pixel_format_flags & 0x4) && four_cc == "DXT5"; }
    bool is_r5g6b5() const
    {
        return (pixel_format_flags & 0x40) && bit_count == 16 && masks[0] == 0xF800 && masks[1] == 0x07E0 &&
               masks[2] == 0x001F;
    }
};

inline uint32_t dds_test_word(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// False when the file is missing or shorter than a header.
inline bool read_dds_test_file(const std::string& path, Dds_test_file& file)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 128)
        return false;
    const uint8_t* b = bytes.data();
    file.magic = dds_test_word(b);
    file.description_size = dds_test_word(b + 4);
    file.flags = dds_test_word(b + 8);
    file.height = dds_test_word(b + 12);
    file.width = dds_test_word(b + 16);
    file.pitch_or_linear_size = dds_test_word(b + 20);
    file.pixel_format_flags = dds_test_word(b + 80);
    file.four_cc.assign(reinterpret_cast<const char*>(b + 84), 4);
    file.bit_count = dds_test_word(b + 88);
    for (int i = 0; i < 4; ++i)
        file.masks[i] = dds_test_word(b + 92 + 4 * i);
    file.caps = dds_test_word(b + 108);
    file.data.assign(bytes.begin() + 128, bytes.end());
    return true;
}

// The raw 16-bit words of an R5G6B5 file, row by row.
inline std::vector<uint16_t> dds_test_words(const Dds_test_file& file)
{
    std::vector<uint16_t> words(file.data.size() / 2);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = uint16_t(file.data[2 * i] | file.data[2 * i + 1] << 8);
    return words;
}

namespace dds_test_detail {

inline void expand_565(uint16_t colour, uint8_t* rgb)
{
    const int r = colour >> 11, g = (colour >> 5) & 63, b = colour & 31;
    rgb[0] = uint8_t((r << 3) | (r >> 2));
    rgb[1] = uint8_t((g << 2) | (g >> 4));
    rgb[2] = uint8_t((b << 3) | (b >> 2));
}

// Writes the 16 texels of a colour block as RGBA. Blocks of DXT5 always use
// four colours; DXT1 blocks with c0 <= c1 use three and transparent black.
inline void decode_colour_block(const uint8_t* block, bool dxt1, uint8_t texels[16][4])
{
    const uint16_t c0 = uint16_t(block[0] | block[1] << 8);
    const uint16_t c1 = uint16_t(block[2] | block[3] << 8);
    uint8_t palette[4][4] = {};
    expand_565(c0, palette[0]);
    expand_565(c1, palette[1]);
    palette[0][3] = palette[1][3] = 255;
    const bool four_colours = !dxt1 || c0 > c1;
    for (int k = 0; k < 3; ++k)
    {
        if (four_colours)
        {
            palette[2][k] = uint8_t((2 * palette[0][k] + palette[1][k]) / 3);
            palette[3][k] = uint8_t((palette[0][k] + 2 * palette[1][k]) / 3);
        }
        else
            palette[2][k] = uint8_t((palette[0][k] + palette[1][k]) / 2);
    }
    palette[2][3] = 255;
    palette[3][3] = four_colours ? 255 : 0;
    const uint32_t indices = dds_test_word(block + 4);
    for (int texel = 0; texel < 16; ++texel)
        std::memcpy(texels[texel], palette[(indices >> (2 * texel)) & 3], 4);
}

inline void decode_alpha_block(const uint8_t* block, uint8_t texels[16][4])
{
    int alphas[8] = {block[0], block[1]};
    if (alphas[0] > alphas[1])
        for (int i = 1; i < 7; ++i)
            alphas[i + 1] = ((7 - i) * alphas[0] + i * alphas[1]) / 7;
    else
    {
        for (int i = 1; i < 5; ++i)
            alphas[i + 1] = ((5 - i) * alphas[0] + i * alphas[1]) / 5;
        alphas[6] = 0;
        alphas[7] = 255;
    }
    uint64_t indices = 0;
    for (int i = 0; i < 6; ++i)
        indices |= uint64_t(block[2 + i]) << (8 * i);
    for (int texel = 0; texel < 16; ++texel)
        texels[texel][3] = uint8_t(alphas[(indices >> (3 * texel)) & 7]);
}

} // namespace dds_test_detail

// The texels of a DXT1 or DXT5 file as RGBA bytes, width x height, rows top
// to bottom.
inline std::vector<uint8_t> dds_test_decode(const Dds_test_file& file)
{
    const bool dxt1 = file.is_dxt1();
    const size_t block_size = dxt1 ? 8 : 16;
    const uint32_t blocks_x = (file.width + 3) / 4;
    std::vector<uint8_t> rgba(size_t(file.width) * file.height * 4);
    for (uint32_t by = 0; by < (file.height + 3) / 4; ++by)
    {
        for (uint32_t bx = 0; bx < blocks_x; ++bx)
        {
            const uint8_t* block = file.data.data() + (size_t(by) * blocks_x + bx) * block_size;
            uint8_t texels[16][4];
            if (dxt1)
                dds_test_detail::decode_colour_block(block, true, texels);
            else
            {
                dds_test_detail::decode_colour_block(block + 8, false, texels);
                dds_test_detail::decode_alpha_block(block, texels);
            }
            for (uint32_t y = 0; y < 4 && by * 4 + y < file.height; ++y)
                for (uint32_t x = 0; x < 4 && bx * 4 + x < file.width; ++x)
                    std::memcpy(&rgba[((size_t(by) * 4 + y) * file.width + bx * 4 + x) * 4], texels[y * 4 + x], 4);
        }
    }
    return rgba;
}
