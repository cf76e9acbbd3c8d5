#include "charset_font.h"

#include "dds_test_reader.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Alpha of every texel, from texels in the byte order B, G, R, A.
std::vector<uint8_t> alpha_of(const std::vector<uint8_t>& texels)
{
    std::vector<uint8_t> alpha(texels.size() / 4);
    for (size_t i = 0; i < alpha.size(); ++i)
        alpha[i] = texels[4 * i + 3];
    return alpha;
}

// Every glyph lies inside the cell the display samples for its character,
// and nothing lies outside the cells.
void expect_the_display_layout(const std::vector<uint8_t>& alpha)
{
    ASSERT_EQ(alpha.size(), size_t(Charset_font::k_width) * Charset_font::k_height);
    std::vector<int> owner(Charset_font::k_width, -1);
    for (int c = Charset_font::k_first; c <= Charset_font::k_last; ++c)
    {
        // A texel belongs to the cell that holds its centre.
        const float left = Charset_font::cell_left(c);
        for (int x = std::max(0, int(std::floor(left))); x < Charset_font::k_width; ++x)
            if (x + 0.5f >= left && x + 0.5f < left + Charset_font::k_cell_width)
                owner[x] = c;
    }
    std::vector<int> ink(Charset_font::k_last + 1, 0);
    for (int y = 0; y < Charset_font::k_height; ++y)
        for (int x = 0; x < Charset_font::k_width; ++x)
        {
            if (!alpha[size_t(y) * Charset_font::k_width + x])
                continue;
            ASSERT_GE(owner[x], 0) << "ink between cells at column " << x;
            ASSERT_GE(y, Charset_font::k_cell_top) << "ink above the cells, character " << char(owner[x]);
            ASSERT_LT(y, Charset_font::k_cell_bottom) << "ink below the cells, character " << char(owner[x]);
            ++ink[owner[x]];
        }
    EXPECT_EQ(ink[' '], 0);
    for (int c = Charset_font::k_first + 1; c <= Charset_font::k_last; ++c)
        EXPECT_GT(ink[c], 4) << "character " << char(c);
    // A full block letter holds far more ink than a full stop.
    EXPECT_GT(ink['M'], 4 * ink['.']);
}

} // namespace

TEST(Charset, glyphs_sit_in_the_cells_of_the_display)
{
    const std::vector<uint8_t> texels = Charset_font::render("DejaVu Sans Mono");
    expect_the_display_layout(alpha_of(texels));
    // White throughout: the display colours nothing.
    for (size_t i = 0; i < texels.size(); i += 4)
        ASSERT_EQ(texels[i] & texels[i + 1] & texels[i + 2], 255);
}

TEST(Charset, the_game_carries_the_font_as_rendered)
{
    Dds_test_file file;
    ASSERT_TRUE(read_dds_test_file(ENGINE_SOURCE_DIR "/game/graphics/common/charset.dds", file));
    EXPECT_EQ(file.width, 2048u);
    EXPECT_EQ(file.height, 32u);
    EXPECT_EQ(file.pixel_format_flags, 0x41u);
    EXPECT_EQ(file.bit_count, 32u);
    EXPECT_EQ(file.masks[3], 0xFF000000u);
    // Made by the tool from the same font, so it reads back texel for texel.
    EXPECT_EQ(file.data, Charset_font::render("DejaVu Sans Mono"));
}
