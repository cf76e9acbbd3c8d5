/*
 * Tests Sprite_tool, which turns PNG pictures into DDS textures and text manifests for sprites,
 * backgrounds and animations. The fixture writes source pictures into a temporary directory, 8-bit
 * ones through stb and 16-bit ones through write_png16, calls the tool with an output base path,
 * then reads back the .sprite text and the .dds files with the DDS test reader, decoding texels or
 * raw 16-bit words. The cases cover cropping to the pixels with alpha and the offsets that
 * records, rounding sizes up to whole 4 x 4 blocks with zero padding, which kinds write a depth
 * file, exact depth words, and inputs that must log an assertion and leave no output.
 */
#include "tools/sprite_tool.h"

#include "core/system_info.h"
#include "dds_test_reader.h"
#include "log_capture.h"
#include "pictures/sprite_type.h"
#include "png16_test_writer.h"
#include "temp_dir.h"

#include <stb/stb_image_write.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Kind = Sprite_types;

// An 8-bit RGBA picture built pixel by pixel.
struct Rgba_source
{
    int width;
    int height;
    // Row-major, four bytes per pixel in red, green, blue, alpha order.
    std::vector<uint8_t> pixels;

    // colour_at is called once per pixel; its 32-bit value is split from the top byte down, so k =
    // 0 is red and k = 3 is alpha.
    Rgba_source(int width, int height, const std::function<uint32_t(int, int)>& colour_at)
        : width(width), height(height), pixels(size_t(width) * height * 4)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const uint32_t rgba = colour_at(x, y); // 0xRRGGBBAA
                for (int k = 0; k < 4; ++k)
                    pixels[(size_t(y) * width + x) * 4 + k] = uint8_t(rgba >> (24 - 8 * k));
            }
    }
    // Address of the four bytes of pixel (x, y), for comparing against decoded texels.
    const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * width + x) * 4]; }
};

// Each test gets a fresh directory and a fresh Sprite_tool; within a test the same tool serves
// every conversion.
class Sprite_tool_test : public ::testing::Test
{
protected:
    // Output base paths carry no extension; the tests expect the tool to add .sprite, .dds and
    // _z.dds.
    std::string path(const std::string& name) const { return m_dir.path() + "/" + name; }

    std::string write_png(const std::string& name, const Rgba_source& picture) const
    {
        const std::string file = path(name);
        EXPECT_TRUE(stbi_write_png(file.c_str(), picture.width, picture.height, 4, picture.pixels.data(),
                                   picture.width * 4));
        return file;
    }

    // A PNG of 16 bits per channel, grey or colour.
    std::string write_png16(const std::string& name, int width, int height, int channels,
                            const std::function<uint16_t(int, int)>& value_at) const
    {
        // The same value goes into every channel, so an RGB depth picture carries the depth in
        // red, green and blue alike.
        std::vector<uint16_t> samples;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                samples.insert(samples.end(), channels, value_at(x, y));
        const std::string file = path(name);
        // The global qualifier reaches the free writer, which this member's own name would
        // otherwise hide.
        EXPECT_TRUE(::write_png16(file, width, height, channels, samples));
        return file;
    }

    // An 8-bit grey picture.
    std::string write_grey8(const std::string& name, int width, int height, uint8_t value) const
    {
        // Every pixel has the same value, which the animation test reads back scaled.
        const std::vector<uint8_t> pixels(size_t(width) * height, value);
        const std::string file = path(name);
        EXPECT_TRUE(stbi_write_png(file.c_str(), width, height, 1, pixels.data(), width));
        return file;
    }

    // A failed read is reported with the file name and returns a default Dds_test_file.
    Dds_test_file read_dds(const std::string& name) const
    {
        Dds_test_file file;
        EXPECT_TRUE(read_dds_test_file(path(name), file)) << name;
        return file;
    }

    std::string read_text(const std::string& name) const { return System_info::read_file(path(name)); }
    bool exists(const std::string& name) const { return System_info::file_exists(path(name)); }

    Temp_dir m_dir;
    Sprite_tool m_tool;
};

// Every channel of the decoded texel lies within `tolerance` of the source.
void expect_close(const uint8_t* decoded, const uint8_t* source, int tolerance, const std::string& where)
{
    // Only red, green and blue are compared; callers check alpha exactly, since block compression
    // keeps colour only approximately.
    for (int k = 0; k < 3; ++k)
        EXPECT_LE(std::abs(int(decoded[k]) - int(source[k])), tolerance) << where << " channel " << k;
}

// A smooth colour ramp whose visible pixels lie in x 10..109, y 20..69.
Rgba_source visible_window(int width, int height)
{
    // Outside the window alpha is 0 while the colour is grey, so cropping has to follow alpha
    // rather than colour. Inside, red is 2x and green combines 3y with 0x40, at full alpha; the
    // window is 100 x 50 at (10, 20).
    return Rgba_source(width, height, [](int x, int y) -> uint32_t {
        if (x < 10 || x >= 110 || y < 20 || y >= 70)
            return 0x80808000; // colour without alpha
        return uint32_t(x * 2) << 24 | uint32_t(y * 3) << 16 | 0x4000FF;
    });
}

// Neighbouring pixels get different values, so a shifted copy shows up; the cast keeps the low 16
// bits, and expected words come from the same function.
uint16_t depth_ramp(int x, int y)
{
    return uint16_t(x * 97 + y * 1031 + 5);
}

} // namespace

TEST_F(Sprite_tool_test, cropping_cuts_to_the_visible_pixels_and_places_the_sprite)
{
    // The window lies inside a 300 x 200 picture, so the crop is 100 x 50 at offset (10, 20).
    const Rgba_source picture = visible_window(300, 200);
    const std::string colour = write_png("window.png", picture);

    ASSERT_TRUE(m_tool.convert_sprite(Kind::ALPHA_SPRITE_WITHOUT_Z, path("cropped"), colour, "", 0.0f, true));
    EXPECT_EQ(read_text("cropped.sprite"),
              "[sprite]\nwidth=100\nheight=50\noffset_x=10\noffset_y=20\ntype=ALPHA_SPRITE_WITHOUT_Z\n");
    const Dds_test_file dds = read_dds("cropped.dds");
    EXPECT_TRUE(dds.is_dxt5());
    EXPECT_EQ(dds.width, 100u);
    // 50 rows round up to 52, the next multiple of the 4-row block; 100 is already a multiple,
    // giving 25 x 13 blocks of 16 bytes for DXT5.
    EXPECT_EQ(dds.height, 52u);
    ASSERT_EQ(dds.data.size(), 25u * 13 * 16);

    const std::vector<uint8_t> texels = dds_test_decode(dds);
    for (int y = 0; y < 52; ++y)
        for (int x = 0; x < 100; ++x)
        {
            const uint8_t* texel = &texels[(size_t(y) * 100 + x) * 4];
            const std::string where = std::to_string(x) + "," + std::to_string(y);
            if (y >= 50) // the rounding rows
                EXPECT_EQ(texel[0] | texel[1] | texel[2] | texel[3], 0) << where;
            else
            {
                // Cropped texel (x, y) comes from source (x + 10, y + 20); 12 allows for block
                // compression error.
                expect_close(texel, picture.at(x + 10, y + 20), 12, where);
                EXPECT_EQ(texel[3], 255) << where;
            }
        }

    // Without cropping the whole picture is kept with zero offsets, and the transparent corner
    // texel (0, 0) keeps alpha 0.
    ASSERT_TRUE(m_tool.convert_sprite(Kind::ALPHA_SPRITE_WITHOUT_Z, path("whole"), colour, "", 0.0f, false));
    EXPECT_EQ(read_text("whole.sprite"),
              "[sprite]\nwidth=300\nheight=200\noffset_x=0\noffset_y=0\ntype=ALPHA_SPRITE_WITHOUT_Z\n");
    const Dds_test_file whole = read_dds("whole.dds");
    EXPECT_EQ(whole.width, 300u);
    EXPECT_EQ(whole.height, 200u);
    const std::vector<uint8_t> whole_texels = dds_test_decode(whole);
    EXPECT_EQ(whole_texels[3], 0) << "a transparent corner stays transparent";
}

TEST_F(Sprite_tool_test, each_kind_writes_its_formats_files_and_manifest_entries)
{
    // 10 x 6 rounds up to whole blocks: 12 x 8.
    const std::string colour = write_png("small.png", Rgba_source(10, 6, [](int x, int y) {
                                             // Red grows by 20 per column over fixed green and
                                             // blue; columns 0 to 4 are opaque and 5 to 9
                                             // transparent, which the alpha checks below sample.
                                             return 0x20406000u | uint32_t(x * 20) << 24 | (x < 5 ? 0xFF : 0x00);
                                         }));
    // One depth picture serves every case; only the Z_BUFFER kinds read it, and 0.25 appears in
    // the manifest only for the Z_VALUE kinds.
    const std::string depth = write_png16("small_z.png", 10, 6, 1, depth_ramp);
    const struct
    {
        int type;
        const char* format;
        bool depth_picture;
        const char* manifest;
    } cases[] = {
        {Kind::SPRITE_WITH_Z_BUFFER, "DXT1", true,
         "width=10\nheight=6\noffset_x=0\noffset_y=0\ntype=SPRITE_WITH_Z_BUFFER\n"},
        {Kind::ALPHA_SPRITE_WITH_Z_BUFFER, "DXT1", true,
         "width=10\nheight=6\noffset_x=0\noffset_y=0\ntype=ALPHA_SPRITE_WITH_Z_BUFFER\n"},
        {Kind::ALPHA_SPRITE_WITH_Z_VALUE, "DXT1", false,
         "width=10\nheight=6\noffset_x=0\noffset_y=0\nz_value=0.25\ntype=ALPHA_SPRITE_WITH_Z_VALUE\n"},
        {Kind::SPRITE_WITH_Z_VALUE, "DXT1", false,
         "width=10\nheight=6\noffset_x=0\noffset_y=0\nz_value=0.25\ntype=SPRITE_WITH_Z_VALUE\n"},
        {Kind::ALPHA_SPRITE_WITHOUT_Z, "DXT5", false,
         "width=10\nheight=6\noffset_x=0\noffset_y=0\ntype=ALPHA_SPRITE_WITHOUT_Z\n"},
        {Kind::SPRITE_WITHOUT_Z, "DXT1", false, "width=10\nheight=6\noffset_x=0\noffset_y=0\ntype=SPRITE_WITHOUT_Z\n"},
    };
    for (const auto& c : cases)
    {
        // The kind's name doubles as output base name, so each case writes its own files.
        const std::string name = Kind::sprite_type_name(c.type);
        SCOPED_TRACE(name);
        ASSERT_TRUE(m_tool.convert_sprite(c.type, path(name), colour, depth, 0.25f, false));
        EXPECT_EQ(read_text(name + ".sprite"), std::string("[sprite]\n") + c.manifest);

        const Dds_test_file dds = read_dds(name + ".dds");
        EXPECT_EQ(dds.magic, 0x20534444u);
        EXPECT_EQ(dds.description_size, 124u);
        EXPECT_EQ(dds.four_cc, c.format);
        EXPECT_EQ(dds.pixel_format_flags, 0x4u);
        // 10 x 6 padded to whole 4 x 4 blocks.
        EXPECT_EQ(dds.width, 12u);
        EXPECT_EQ(dds.height, 8u);
        EXPECT_EQ(dds.flags & 0x20000, 0u) << "one level, no mip-map count";
        // With a single level, the linear size field equals the whole data block.
        EXPECT_EQ(dds.data.size(), dds.pitch_or_linear_size);

        // Opaque kinds ignore the picture's alpha; the alpha kinds keep it
        // (DXT1 as one bit).
        const std::vector<uint8_t> texels = dds_test_decode(dds);
        const bool alpha = Kind::sprite_type_has_alpha(c.type);
        // Texel (2, 1) of the 12-wide texture has source alpha 255 and stays opaque for every
        // kind; texel (7, 1) has source alpha 0, which only the alpha kinds keep.
        EXPECT_EQ(texels[(1 * 12 + 2) * 4 + 3], 255);
        EXPECT_EQ(texels[(1 * 12 + 7) * 4 + 3], alpha ? 0 : 255);

        // Only kinds marked depth_picture write a _z.dds next to the colour file.
        EXPECT_EQ(exists(name + "_z.dds"), c.depth_picture);
    }
}

TEST_F(Sprite_tool_test, backgrounds_keep_the_whole_picture_and_the_exact_depth_words)
{
    // Red 3x, blue 7y, and a low alpha of 0x11 that the background must ignore.
    const Rgba_source picture(70, 33, [](int x, int y) { return uint32_t(x * 3) << 24 | uint32_t(y * 7) << 8 | 0x11; });
    const std::string colour = write_png("background.png", picture);
    const std::string depth = write_png16("background_z.png", 70, 33, 1, depth_ramp);

    ASSERT_TRUE(m_tool.convert_background(path("with_z"), colour, depth));
    EXPECT_EQ(read_text("with_z.sprite"), "[sprite]\nwidth=70\nheight=33\ntype=BACKGROUND_WITH_Z_BUFFER\n");
    const Dds_test_file dds = read_dds("with_z.dds");
    ASSERT_TRUE(dds.is_dxt1());
    // 70 x 33 padded to 72 x 36.
    ASSERT_EQ(dds.width, 72u);
    ASSERT_EQ(dds.height, 36u);
    const std::vector<uint8_t> texels = dds_test_decode(dds);
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 70; ++x)
        {
            // The alpha of the picture plays no part in a background.
            expect_close(&texels[(size_t(y) * 72 + x) * 4], picture.at(x, y), 12, std::to_string(x) + "," +
                                                                                     std::to_string(y));
            ASSERT_EQ(texels[(size_t(y) * 72 + x) * 4 + 3], 255);
        }

    // The depth texture holds uncompressed 16-bit words in an R5G6B5 layout, so every word must
    // match the source exactly; the pitch is 72 words of 2 bytes.
    const Dds_test_file z = read_dds("with_z_z.dds");
    ASSERT_TRUE(z.is_r5g6b5());
    EXPECT_EQ(z.flags & 0x8, 0x8u);
    EXPECT_EQ(z.pitch_or_linear_size, 72u * 2);
    ASSERT_EQ(z.width, 72u);
    ASSERT_EQ(z.height, 36u);
    const std::vector<uint16_t> words = dds_test_words(z);
    ASSERT_EQ(words.size(), 72u * 36);
    // Words outside the 70 x 33 picture are the zero padding.
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 72; ++x)
            ASSERT_EQ(words[size_t(y) * 72 + x], x < 70 && y < 33 ? depth_ramp(x, y) : 0) << x << "," << y;

    // An empty depth path gives the kind without depth and no _z file.
    ASSERT_TRUE(m_tool.convert_background(path("without_z"), colour, ""));
    EXPECT_EQ(read_text("without_z.sprite"), "[sprite]\nwidth=70\nheight=33\ntype=BACKGROUND_WITHOUT_Z\n");
    EXPECT_TRUE(exists("without_z.dds"));
    EXPECT_FALSE(exists("without_z_z.dds"));
}

TEST_F(Sprite_tool_test, a_cropped_sprite_cuts_its_depth_to_the_same_rectangle)
{
    // The opaque kind crops by the alpha the file stores all the same.
    const std::string colour = write_png("crate.png", visible_window(130, 90));
    const std::string grey = write_png16("crate_z.png", 130, 90, 1, depth_ramp);
    const std::string rgb = write_png16("crate_rgb_z.png", 130, 90, 3, depth_ramp);

    // The grey and RGB depth pictures hold the same value per pixel, so both must yield the same
    // words.
    for (const std::string& depth : {grey, rgb})
    {
        SCOPED_TRACE(depth);
        for (int type : {Kind::SPRITE_WITH_Z_BUFFER, Kind::ALPHA_SPRITE_WITH_Z_BUFFER})
        {
            // Each pass overwrites the crate files, so every read sees the latest conversion.
            ASSERT_TRUE(m_tool.convert_sprite(type, path("crate"), colour, depth, 0.0f, true));
            EXPECT_EQ(read_text("crate.sprite"), std::string("[sprite]\nwidth=100\nheight=50\noffset_x=10\n"
                                                             "offset_y=20\ntype=") +
                                                     Kind::sprite_type_name(type) + "\n");
            const Dds_test_file z = read_dds("crate_z.dds");
            ASSERT_EQ(z.width, 100u);
            ASSERT_EQ(z.height, 52u);
            const std::vector<uint16_t> words = dds_test_words(z);
            // Only the 50 cropped rows are checked, rows 50 and 51 being block padding; the depth
            // crop starts at (10, 20) like the colour crop.
            for (int y = 0; y < 50; ++y)
                for (int x = 0; x < 100; ++x)
                    ASSERT_EQ(words[size_t(y) * 100 + x], depth_ramp(x + 10, y + 20)) << x << "," << y;
        }
    }
}

TEST_F(Sprite_tool_test, depth_pictures_need_sixteen_bits_except_in_animations)
{
    const std::string colour = write_png("frame.png", visible_window(120, 80));
    // An 8-bit grey depth picture with every sample 200.
    const std::string shallow = write_grey8("shallow.png", 120, 80, 200);
    {
        Log_capture log;
        EXPECT_FALSE(m_tool.convert_sprite(Kind::SPRITE_WITH_Z_BUFFER, path("sprite"), colour, shallow, 0.0f, false));
        EXPECT_FALSE(m_tool.convert_background(path("background"), colour, shallow));
        const std::vector<std::string> messages = log.messages();
        // Each refused call logs two messages, the format explanation and then the failed
        // assertion.
        ASSERT_EQ(messages.size(), 4u);
        for (int i : {0, 2})
        {
            EXPECT_EQ(messages[i], "z buffer format must be D3DFMT_A16B16G16R16 (36), but it is 50");
            EXPECT_EQ(messages[i + 1], "Assertion failed! (source_format == D3DFMT_A16B16G16R16).");
        }
    }
    // The format check fails before any file is written.
    EXPECT_FALSE(exists("sprite.dds"));
    EXPECT_FALSE(exists("background.dds"));

    // Eight bits scale to the full sixteen.
    ASSERT_TRUE(m_tool.convert_anim(Kind::SPRITE_WITH_Z_BUFFER, path("anim"), {colour}, {shallow}, 0.0f));
    const std::vector<uint16_t> words = dds_test_words(read_dds("anim_0000_z.dds"));
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words[0], 200 * 257);
}

TEST_F(Sprite_tool_test, animations_write_cropped_frames_and_their_manifest)
{
    std::vector<std::string> colours;
    for (int frame = 0; frame < 3; ++frame)
        colours.push_back(write_png("gull" + std::to_string(frame) + ".png", Rgba_source(64, 48, [frame](int x, int y) {
                                        const bool wing = x >= 8 + 10 * frame && x < 20 + 10 * frame && y >= 4 + frame &&
                                                          y < 12 + 2 * frame;
                                        return wing ? 0xF0F0F0FFu : 0u;
                                    })));

    // No depth pictures; each frame is cropped on its own and named with a four-digit frame number
    // after the base.
    ASSERT_TRUE(m_tool.convert_anim(Kind::ALPHA_SPRITE_WITHOUT_Z, path("gulls"), colours, {}, 0.0f));
    EXPECT_EQ(read_text("gulls.asprite"),
              "[sprite]\ntype=ANIMATION\n\n[animation]\nframes=3\nframe_time=0.2\nloop=true\n");
    for (int frame = 0; frame < 3; ++frame)
    {
        const std::string name = "gulls_000" + std::to_string(frame);
        // Frame 2, for instance, expects height 10 at offset (28, 6).
        EXPECT_EQ(read_text(name + ".sprite"), "[sprite]\nwidth=12\nheight=" + std::to_string(8 + frame) +
                                                   "\noffset_x=" + std::to_string(8 + 10 * frame) + "\noffset_y=" +
                                                   std::to_string(4 + frame) + "\ntype=ALPHA_SPRITE_WITHOUT_Z\n");
        const Dds_test_file dds = read_dds(name + ".dds");
        EXPECT_TRUE(dds.is_dxt5());
        EXPECT_EQ(dds.width, 12u);
    }
    // Exactly three frame files are written.
    EXPECT_FALSE(exists("gulls_0003.sprite"));
}

TEST_F(Sprite_tool_test, bad_input_is_logged_and_refused)
{
    const std::string colour = write_png("picture.png", visible_window(120, 80));
    const std::string depth = write_png16("picture_z.png", 120, 80, 1, depth_ramp);
    const std::string small_depth = write_png16("small_z.png", 60, 80, 1, depth_ramp);
    // White with alpha 0 everywhere, so cropping finds no visible pixel.
    const std::string empty = write_png("empty.png", Rgba_source(16, 16, [](int, int) { return 0xFFFFFF00u; }));
    const std::string missing = path("missing.png");
    const std::string not_a_picture = path("notes.png");
    // A file with a picture extension but text content.
    System_info::write_file(not_a_picture, "no picture here");
    const std::string out = path("out");

    // Each case runs one call that must fail and names the log text it must produce; the loop also
    // checks that no out file exists afterwards.
    const struct
    {
        const char* what;
        std::function<bool()> convert;
        const char* logged;
    } cases[] = {
        {"missing colour picture",
         [&] { return m_tool.convert_sprite(Kind::SPRITE_WITHOUT_Z, out, missing, "", 0, false); },
         "Assertion failed! (SUCCEEDED(hr))."},
        {"unreadable colour picture", [&] { return m_tool.convert_background(out, not_a_picture, ""); },
         "Assertion failed! (SUCCEEDED(hr))."},
        {"missing depth picture",
         [&] { return m_tool.convert_sprite(Kind::SPRITE_WITH_Z_BUFFER, out, colour, "", 0, false); },
         "Assertion failed! (SUCCEEDED(hr))."},
        {"depth of another size", [&] { return m_tool.convert_background(out, colour, small_depth); },
         "is 60x80, but its colour picture is 120x80"},
        {"nothing visible to crop",
         [&] { return m_tool.convert_sprite(Kind::ALPHA_SPRITE_WITHOUT_Z, out, empty, "", 0, true); },
         "Assertion failed! (SUCCEEDED( hr ))."},
        {"background kind as a sprite",
         [&] { return m_tool.convert_sprite(Kind::BACKGROUND_WITH_Z_BUFFER, out, colour, depth, 0, false); },
         "Assertion failed! (type != Sprite::BACKGROUND_WITH_Z_BUFFER)."},
        {"background kind without depth as a sprite",
         [&] { return m_tool.convert_sprite(Kind::BACKGROUND_WITHOUT_Z, out, colour, "", 0, false); },
         "Assertion failed! (type != Sprite::BACKGROUND_WITHOUT_Z)."},
        {"animation kind as a sprite",
         [&] { return m_tool.convert_sprite(Kind::ANIMATION, out, colour, "", 0, false); },
         "Assertion failed! (type != Sprite::ANIMATION)."},
        {"no kind at all", [&] { return m_tool.convert_sprite(42, out, colour, "", 0, false); },
         "Assertion failed! (false)."},
        {"background frames", [&] { return m_tool.convert_anim(Kind::BACKGROUND_WITHOUT_Z, out, {colour}, {}, 0); },
         "Assertion failed! (type != Sprite::BACKGROUND_WITHOUT_Z)."},
        {"animation without frames",
         [&] { return m_tool.convert_anim(Kind::SPRITE_WITHOUT_Z, out, {}, {}, 0); }, "Assertion failed! (size)."},
        {"depth for a kind without depth pictures",
         [&] { return m_tool.convert_anim(Kind::SPRITE_WITHOUT_Z, out, {colour}, {depth}, 0); },
         "Assertion failed! (type==Sprite::ALPHA_SPRITE_WITH_Z_BUFFER || type==Sprite::SPRITE_WITH_Z_BUFFER)."},
        {"fewer depth pictures than frames",
         [&] { return m_tool.convert_anim(Kind::SPRITE_WITH_Z_BUFFER, out, {colour, colour}, {depth}, 0); },
         "Assertion failed! (size == (int)z_names.size())."},
    };
    // A new Log_capture per case, so each check sees only that call's messages; the same tool is
    // reused across all cases.
    for (const auto& c : cases)
    {
        Log_capture log;
        EXPECT_FALSE(c.convert()) << c.what;
        EXPECT_TRUE(log.contains(c.logged)) << c.what << "\n" << log.text();
        // Checks the sprite, texture, first-frame and animation manifest names for base out.
        EXPECT_FALSE(exists("out.dds") || exists("out.sprite") || exists("out_0000.dds") || exists("out.asprite"))
            << c.what;
    }
}
