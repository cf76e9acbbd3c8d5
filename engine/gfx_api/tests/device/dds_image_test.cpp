/*
 * Exercises the DDS reader parse_dds, the writer encode_dds and the DXT decoder decode_dxt. Files
 * come either from fixture(), written by another tool, or from make(), whose header fields the
 * tests then rewrite one at a time with patch(). On success parse_dds fills a Dds_image with
 * format, kind, sizes and one surface per face and level, each pointing into the input bytes. On
 * failure it returns false and puts the text of the failed check into the error string, and the
 * tests compare that text exactly.
 */
#include "dds_test_files.h"
#include "pictures/dds_image.h"
#include "pictures/dxt_decoder.h"

#include <gtest/gtest.h>

using namespace dds_test;

namespace {

// The surfaces that parse_dds records point into `file`, so `file` must stay alive for as long as
// the image is read.
bool parse(const std::string& file, Dds_image& image, std::string& error)
{
    return parse_dds(reinterpret_cast<const uint8_t*>(file.data()), file.size(), image, error);
}

// B, G, R, A of the quadrant fixtures: red, green / blue, white.
struct Texel
{
    uint8_t b, g, r, a;
};

Texel texel_at(const std::vector<uint8_t>& bgra, uint32_t width, uint32_t x, uint32_t y)
{
    // Texels are 4 bytes each, in rows of `width` texels; size_t keeps y * width from wrapping in
    // 32 bits.
    const uint8_t* p = &bgra[(size_t(y) * width + x) * 4];
    return Texel{p[0], p[1], p[2], p[3]};
}

void expect_quadrants(const std::vector<uint8_t>& bgra, const Texel expected[4])
{
    // One texel from each quadrant of an 8 x 8 picture, in the order top left, top right, bottom
    // left, bottom right, so corner i is checked against expected[i].
    const uint32_t corners[4][2] = {{0, 0}, {7, 0}, {0, 7}, {7, 7}};
    for (int i = 0; i < 4; ++i)
    {
        const Texel t = texel_at(bgra, 8, corners[i][0], corners[i][1]);
        EXPECT_EQ(t.b, expected[i].b) << "quadrant " << i;
        EXPECT_EQ(t.g, expected[i].g) << "quadrant " << i;
        EXPECT_EQ(t.r, expected[i].r) << "quadrant " << i;
        EXPECT_EQ(t.a, expected[i].a) << "quadrant " << i;
    }
}

// Opaque: every quadrant has alpha 255. Translucent: the green quadrant has alpha 128 and the blue
// one alpha 0, which tests that alpha survives each format.
const Texel k_opaque[4] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {255, 255, 255, 255}};
const Texel k_translucent[4] = {{0, 0, 255, 255}, {0, 255, 0, 128}, {255, 0, 0, 0}, {255, 255, 255, 255}};

} // namespace

// Covers an uncompressed chain of 4 levels and single-level DXT1 and DXT5, all 8 x 8 and all
// plain.
TEST(Dds_image, reads_the_files_of_an_independent_writer)
{
    struct Case
    {
        const char* file;
        Pixel_format format;
        int levels;
        const Texel* quadrants;
    };
    const Case cases[] = {
        {"im_a8r8g8b8_mips.dds", Pixel_format::A8R8G8B8, 4, k_translucent},
        {"im_dxt1.dds", Pixel_format::DXT1, 1, k_opaque},
        {"im_dxt5.dds", Pixel_format::DXT5, 1, k_translucent},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string file = fixture(c.file);
        Dds_image image;
        std::string error;
        ASSERT_TRUE(parse(file, image, error)) << error;
        EXPECT_EQ(image.format, c.format);
        EXPECT_EQ(image.kind, Texture_kind::PLAIN);
        EXPECT_EQ(image.width, 8u);
        EXPECT_EQ(image.height, 8u);
        EXPECT_EQ(image.levels, c.levels);
        ASSERT_EQ(image.surfaces.size(), size_t(c.levels));
        // The smallest level halves once per extra level, for example 8 >> 3 = 1 for 4 levels.
        EXPECT_EQ(image.surfaces.back().width, 8u >> (c.levels - 1));
        // Every byte of the file is accounted for by the header and the surfaces.
        EXPECT_EQ(image.surfaces.back().data + image.surfaces.back().size,
                  reinterpret_cast<const uint8_t*>(file.data()) + file.size());

        const Dds_surface& top = image.surfaces[0];
        // Block formats are decoded to B, G, R, A bytes; A8R8G8B8 surfaces already hold bytes in
        // that order, so they are copied as they are.
        const std::vector<uint8_t> texels =
            is_block_compressed(image.format)
                ? decode_dxt(image.format, top.data, top.width, top.height)
                : std::vector<uint8_t>(top.data, top.data + top.size);
        expect_quadrants(texels, c.quadrants);
    }
}

TEST(Dds_image, chooses_the_format_from_the_pixel_format_block)
{
    struct Case
    {
        const char* name;
        Pixel_format written;
        uint32_t pf_flags_and;  // bits kept of the written pixel-format flags
        uint32_t fourcc;        // 0: keep
        bool valid;
        Pixel_format expected;
    };
    // Packs four characters with the first one in the lowest byte, which is how the FourCC field
    // is stored.
    const auto code = [](const char* text) {
        return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
               uint32_t(uint8_t(text[3])) << 24;
    };
    // The mask is ANDed into the written flags: ~0x1 clears the alpha-pixels bit, ~0x40 clears the
    // RGB bit, and 0 clears every bit, including the FourCC bit.
    const Case cases[] = {
        {"A8R8G8B8", Pixel_format::A8R8G8B8, ~0u, 0, true, Pixel_format::A8R8G8B8},
        {"alpha masks without the alpha flag", Pixel_format::A8R8G8B8, ~0x1u, 0, true, Pixel_format::X8R8G8B8},
        {"X8R8G8B8", Pixel_format::X8R8G8B8, ~0u, 0, true, Pixel_format::X8R8G8B8},
        {"R5G6B5", Pixel_format::R5G6B5, ~0u, 0, true, Pixel_format::R5G6B5},
        {"RGB masks without the RGB flag", Pixel_format::X8R8G8B8, ~0x40u, 0, false, Pixel_format::X8R8G8B8},
        {"DXT1", Pixel_format::DXT1, ~0u, 0, true, Pixel_format::DXT1},
        {"DXT2", Pixel_format::DXT2, ~0u, 0, true, Pixel_format::DXT2},
        {"DXT3", Pixel_format::DXT3, ~0u, 0, true, Pixel_format::DXT3},
        {"DXT4", Pixel_format::DXT4, ~0u, 0, true, Pixel_format::DXT4},
        {"DXT5", Pixel_format::DXT5, ~0u, 0, true, Pixel_format::DXT5},
        {"unknown FourCC", Pixel_format::DXT5, ~0u, code("ATI2"), false, Pixel_format::DXT5},
        {"FourCC without the FourCC flag", Pixel_format::DXT1, 0u, 0, false, Pixel_format::DXT1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string file = make(c.written, Texture_kind::PLAIN, 8, 8, 1, 1);
        patch(file, PF_FLAGS, field(file, PF_FLAGS) & c.pf_flags_and);
        if (c.fourcc)
            patch(file, FOURCC, c.fourcc);
        Dds_image image;
        std::string error;
        EXPECT_EQ(parse(file, image, error), c.valid) << error;
        if (c.valid)
            EXPECT_EQ(image.format, c.expected);
        else
            EXPECT_EQ(error, "\"invalid dds format\"");
    }
}

TEST(Dds_image, lays_out_levels_faces_and_slices)
{
    Dds_image image;
    std::string error;

    // A 2x2 DXT1 texture is one row of one 8-byte block.
    ASSERT_TRUE(parse(make(Pixel_format::DXT1, Texture_kind::PLAIN, 2, 2, 1, 1), image, error)) << error;
    ASSERT_EQ(image.surfaces.size(), 1u);
    EXPECT_EQ(image.surfaces[0].row_bytes, 8u);
    EXPECT_EQ(image.surfaces[0].rows, 1u);

    // Without the mip-map count flag the count field is ignored.
    std::string one_level = make(Pixel_format::R5G6B5, Texture_kind::PLAIN, 4, 4, 1, 1);
    patch(one_level, MIP_COUNT, 3);
    // 0x20000 is the header flag that marks the mip-map count as present.
    patch(one_level, FLAGS, field(one_level, FLAGS) & ~0x20000u);
    ASSERT_TRUE(parse(one_level, image, error)) << error;
    EXPECT_EQ(image.levels, 1);

    // Cube faces in the order +X, -X, +Y, -Y, +Z, -Z, all levels of a face together.
    ASSERT_TRUE(parse(make(Pixel_format::A8R8G8B8, Texture_kind::CUBE, 4, 4, 1, 2, 0x25), image, error)) << error;
    EXPECT_EQ(image.kind, Texture_kind::CUBE);
    ASSERT_EQ(image.surfaces.size(), 6u);
    const int faces[] = {0, 0, 2, 2, 5, 5};
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(image.surfaces[i].face, faces[i]);
        EXPECT_EQ(image.surfaces[i].level, int(i % 2));
        EXPECT_EQ(image.surfaces[i].width, i % 2 ? 2u : 4u);
    }

    // Volume levels halve width, height and depth, each at least 1.
    ASSERT_TRUE(parse(make(Pixel_format::X8R8G8B8, Texture_kind::VOLUME, 4, 4, 2, 3), image, error)) << error;
    EXPECT_EQ(image.kind, Texture_kind::VOLUME);
    ASSERT_EQ(image.surfaces.size(), 3u);
    const uint32_t sizes[3][2] = {{4, 2}, {2, 1}, {1, 1}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(image.surfaces[i].width, sizes[i][0]);
        EXPECT_EQ(image.surfaces[i].depth, sizes[i][1]);
        // Bytes are width · height · depth · 4, with height equal to width here; level 1, for
        // example, is 2 · 2 · 1 · 4 = 16.
        EXPECT_EQ(image.surfaces[i].size, size_t(sizes[i][0]) * sizes[i][0] * sizes[i][1] * 4);
    }
}

TEST(Dds_image, refuses_truncated_and_lying_headers_without_reading_past_the_data)
{
    // An 8 x 8 image with 4 levels, which is the full chain 8, 4, 2, 1.
    const std::string good = make(Pixel_format::A8R8G8B8, Texture_kind::PLAIN, 8, 8, 1, 4);
    struct Case
    {
        const char* name;
        size_t offset;   // 0: leave the header alone
        uint32_t value;
        size_t keep;     // bytes of the file kept
        const char* error;
    };
    // "No magic" keeps 3 bytes, one short of the magic. 100 bytes is short of the 4 + 124 byte
    // header. 128 bytes is the header with no texels. A MIP_COUNT of 5 is one more than the 4
    // levels an 8 x 8 chain allows.
    const Case cases[] = {
        {"no magic", 0, 0, 3, "magic == 0x20534444"},
        {"short header", 0, 0, 100, "read == sizeof(surface_desc)"},
        {"header size", HEADER_SIZE, 120, good.size(), "surface_desc.dwSize == sizeof(surface_desc)"},
        {"last texel missing", 0, 0, good.size() - 1, "texel data within the resource"},
        {"no texels at all", 0, 0, 128, "texel data within the resource"},
        {"height beyond the data", HEIGHT, 4096, good.size(), "texel data within the resource"},
        {"width beyond every device", WIDTH, 0x80000000u, good.size(), "width and height within 1..65536"},
        {"zero height", HEIGHT, 0, good.size(), "width and height within 1..65536"},
        {"more levels than the chain", MIP_COUNT, 5, good.size(), "mip-map count within the texture's level chain"},
        {"absurd level count", MIP_COUNT, 0xffffffffu, good.size(), "mip-map count within the texture's level chain"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string file = good;
        if (c.offset)
            patch(file, c.offset, c.value);
        // A copy of exactly the kept bytes, so that AddressSanitizer sees any read past them.
        const std::vector<uint8_t> bytes(file.begin(), file.begin() + c.keep);
        Dds_image image;
        std::string error;
        EXPECT_FALSE(parse_dds(bytes.data(), bytes.size(), image, error));
        EXPECT_EQ(error, c.error);
    }

    // Cube faces must be square; widening one side alone is refused.
    std::string wide_cube = make(Pixel_format::A8R8G8B8, Texture_kind::CUBE, 4, 4, 1, 1);
    patch(wide_cube, WIDTH, 8);
    std::string deep_volume = make(Pixel_format::A8R8G8B8, Texture_kind::VOLUME, 4, 4, 4, 1);
    std::string flat_volume = deep_volume;
    // A depth of 1 << 20 is beyond the 65536 limit; flat_volume gets depth 0 and is only expected
    // to fail.
    patch(deep_volume, DEPTH, 1u << 20);
    patch(flat_volume, DEPTH, 0);
    // A block-compressed volume is refused with the same format error as an unknown format.
    std::string dxt_volume = make(Pixel_format::DXT1, Texture_kind::VOLUME, 4, 4, 4, 1);
    Dds_image image;
    std::string error;
    EXPECT_FALSE(parse(wide_cube, image, error));
    EXPECT_EQ(error, "width == height");
    EXPECT_FALSE(parse(deep_volume, image, error));
    EXPECT_EQ(error, "depth within 1..65536");
    EXPECT_FALSE(parse(flat_volume, image, error));
    EXPECT_FALSE(parse(dxt_volume, image, error));
    EXPECT_EQ(error, "\"invalid dds format\"");
}

// The written bytes must equal the input exactly. The cases include a 5 x 9 DXT3 texture, whose
// sides are not multiples of 4, and a cube with all six faces (0x3f).
TEST(Dds_image, writer_round_trips_every_kind)
{
    const std::string files[] = {
        make(Pixel_format::A8R8G8B8, Texture_kind::PLAIN, 16, 4, 1, 5),
        make(Pixel_format::DXT3, Texture_kind::PLAIN, 5, 9, 1, 2),
        make(Pixel_format::R5G6B5, Texture_kind::CUBE, 8, 8, 1, 4, 0x3f),
        make(Pixel_format::X8R8G8B8, Texture_kind::VOLUME, 2, 2, 8, 4),
    };
    for (const std::string& file : files)
    {
        Dds_image image;
        std::string error;
        ASSERT_TRUE(parse(file, image, error)) << error;
        EXPECT_EQ(encode_dds(image), file);
    }
}

TEST(Dds_image, dxt1_blocks_with_ordered_end_points_have_transparent_black)
{
    // c0 = c1 = red; all indices 3: the fourth colour of a three-colour block.
    const uint8_t transparent[8] = {0x00, 0xf8, 0x00, 0xf8, 0xff, 0xff, 0xff, 0xff};
    const std::vector<uint8_t> texels = decode_dxt(Pixel_format::DXT1, transparent, 4, 4);
    // The first texel comes out as all four bytes zero, alpha included.
    EXPECT_EQ(std::vector<uint8_t>(texels.begin(), texels.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 0}));

    // Index 2 of a four-colour block lies two thirds of the way from c0 to c1.
    const uint8_t four_colour[8] = {0x1f, 0x00, 0x00, 0x00, 0xaa, 0xaa, 0xaa, 0xaa};
    // A 3 x 3 decode from one 4 x 4 block returns only the 3 x 3 texels, 4 bytes each.
    const std::vector<uint8_t> mixed = decode_dxt(Pixel_format::DXT1, four_colour, 3, 3);
    ASSERT_EQ(mixed.size(), 3u * 3u * 4u);
    EXPECT_EQ(std::vector<uint8_t>(mixed.begin(), mixed.begin() + 4), (std::vector<uint8_t>{170, 0, 0, 255}));
}
