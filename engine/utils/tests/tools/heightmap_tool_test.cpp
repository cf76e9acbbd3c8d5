/*
 * Tests the heightmap tool by building picture files in a temporary directory, loading them,
 * choosing an area and reading the resulting DDS back through Heightmap to compare samples. The
 * 16-bit grey PNG is assembled byte by byte from stored deflate blocks, the 8-bit PNGs come from
 * stb's in-memory writer, and the PGM is a literal string. The area is given in centimetres with
 * its position as the centre, so the pixel bounds are (pos ∓ size / 2) / centimeter_per_pixel.
 * Other cases check that a misaligned size is only logged, that out-of-picture areas are refused
 * before any file appears, and that a failed load leaves no picture behind.
 */
#include "tools/heightmap_tool.h"

#include "core/system_info.h"
#include "log_capture.h"
#include "maps/heightmap.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

namespace {

// Bitwise CRC-32 as PNG chunk trailers use it: 0u - (crc & 1) is all ones when the low bit is set,
// so the polynomial is XORed in only then, without a branch.
uint32_t crc32(const std::string& bytes)
{
    uint32_t crc = 0xffffffffu;
    for (const char byte : bytes)
    {
        // Casting through uint8_t keeps a char above 127 from sign-extending into the upper bits
        // of the XOR.
        crc ^= static_cast<uint8_t>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Most significant byte first, as PNG lengths, CRCs and the zlib Adler-32 trailer need.
void append_u32_be(std::string& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>(value >> shift));
}

// The length field counts only the data, while the CRC covers type and data; IEND thus gets length
// 0 and the CRC of its four type letters.
void append_chunk(std::string& png, const char* type, const std::string& data)
{
    append_u32_be(png, static_cast<uint32_t>(data.size()));
    const std::string body = type + data;
    png += body;
    append_u32_be(png, crc32(body));
}

// A 16-bit greyscale PNG, its rows deflated as stored (uncompressed) blocks.
std::string grey16_png(int width, int height, const std::vector<uint16_t>& pixels)
{
    // Each scanline starts with filter byte 0 (none) followed by big-endian samples, so a row
    // takes 1 + 2 * width bytes; the 2 x 2 picture gives 10 bytes.
    std::string raw;
    for (int y = 0; y < height; ++y)
    {
        raw.push_back('\0');
        for (int x = 0; x < width; ++x)
        {
            raw.push_back(static_cast<char>(pixels[y * width + x] >> 8));
            raw.push_back(static_cast<char>(pixels[y * width + x] & 0xff));
        }
    }
    std::string zlib("\x78\x01", 2);
    // A stored block holds at most 65535 bytes; the at == 0 clause still emits one block when raw
    // is empty. For 10 bytes, a single block with final flag 1 and length 10 is written.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535)
    {
        const size_t length = std::min<size_t>(65535, raw.size() - at);
        // Final-block flag with block-type bits zero for a stored block, then LEN little-endian
        // and NLEN, its one's complement.
        zlib.push_back(at + length == raw.size() ? 1 : 0);
        zlib.push_back(static_cast<char>(length & 0xff));
        zlib.push_back(static_cast<char>(length >> 8));
        zlib.push_back(static_cast<char>(~length & 0xff));
        zlib.push_back(static_cast<char>((~length >> 8) & 0xff));
        zlib += raw.substr(at, length);
    }
    // Adler-32 of the uncompressed bytes, which zlib expects after the blocks.
    uint32_t a = 1, b = 0;
    for (const char byte : raw)
    {
        a = (a + static_cast<uint8_t>(byte)) % 65521;
        b = (b + a) % 65521;
    }
    append_u32_be(zlib, b << 16 | a);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    append_u32_be(header, static_cast<uint32_t>(width));
    append_u32_be(header, static_cast<uint32_t>(height));
    // 16 bits per sample, greyscale, then zero for the compression, filter and interlace methods.
    header += std::string("\x10\0\0\0\0", 5);
    append_chunk(png, "IHDR", header);
    append_chunk(png, "IDAT", zlib);
    append_chunk(png, "IEND", "");
    return png;
}

// Collects stb's output through the callback into a string; rows are tightly packed, so the stride
// is width * channels.
std::string png_8bit(int width, int height, int channels, const std::vector<uint8_t>& pixels)
{
    std::string bytes;
    auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
    };
    EXPECT_TRUE(stbi_write_png_to_func(append, &bytes, width, height, channels, pixels.data(), width * channels));
    return bytes;
}

// A 16-bit grey PNG of width x height pixels whose value is x + y.
std::string diagonal_png(int width, int height)
{
    std::vector<uint16_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(static_cast<uint16_t>(x + y));
    return grey16_png(width, height, pixels);
}

// The DDS the tool writes, read back as raw 16-bit samples.
std::vector<int> written_pixels(const Heightmap_tool& tool, int& width, int& height)
{
    // Renders the DDS in memory, parses it and scales each float sample back to 16 bits with
    // rounding, so a stored 40000 / 65535 comes back as 40000.
    std::string dds;
    EXPECT_TRUE(tool.make_heightmap_dds(dds));
    Heightmap map;
    EXPECT_TRUE(map.read_heightmap(dds.data(), dds.size()));
    width = map.get_data_width();
    height = map.get_data_height();
    std::vector<int> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(static_cast<int>(map.get_data(x, y) * 65535.0f + 0.5f));
    return pixels;
}

class Heightmap_tool_test : public ::testing::Test
{
protected:
    // Writes the bytes under name in the fixture's temporary directory and returns the full path
    // for load_heightmap.
    std::string write(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_dir.path() + "/" + name;
        EXPECT_TRUE(System_info::write_file(path, bytes));
        return path;
    }

    Temp_dir m_dir;
};

TEST_F(Heightmap_tool_test, pictures_become_16_bit_luminance)
{
    // Each case pairs a picture file with the 16-bit samples expected back; 8-bit values scale by
    // 257 so 255 reaches 65535. Pure red gives 255 * 77 / 256 = 76 after truncation, then 76 *
    // 257. The PGM length is given explicitly because its samples include a zero byte.
    const struct
    {
        const char* name;
        std::string file;
        std::vector<int> expected;
    } cases[] = {
        {"16-bit grey PNG", grey16_png(2, 2, {0, 1, 40000, 65535}), {0, 1, 40000, 65535}},
        {"8-bit grey PNG spreads over the 16-bit range", png_8bit(2, 2, 1, {0, 1, 128, 255}),
         {0, 257, 128 * 257, 65535}},
        // The reader weighs red, green and blue 77, 150 and 29 in 256.
        {"colour PNG reads as its luminance", png_8bit(2, 2, 3, {255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255}),
         {65535, 0, 76 * 257, 28 * 257}},
        {"8-bit PGM", std::string("P5\n2 2\n255\n\0\x01\x80\xff", 15), {0, 257, 128 * 257, 65535}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        Heightmap_tool tool;
        ASSERT_TRUE(tool.load_heightmap(write("picture", test.file)));
        // A 2 x 2 picture at 2 cm per pixel is 4 cm across, so centre (2, 2) and size 4 x 4 cut
        // out exactly the whole picture.
        ASSERT_TRUE(tool.set_params(tool.get_picture_width(), tool.get_picture_height(), 2 * tool.get_picture_width(),
                                    2 * tool.get_picture_height(), 2));
        int width = 0, height = 0;
        EXPECT_EQ(written_pixels(tool, width, height), test.expected);
        // The vector comparison already checks the count; this also ties it to the width and
        // height Heightmap reports.
        EXPECT_EQ(width * height, static_cast<int>(test.expected.size()));
    }
}

TEST_F(Heightmap_tool_test, area_from_borders_cuts_the_pixel_rectangle)
{
    Heightmap_tool tool;
    ASSERT_TRUE(tool.load_heightmap(write("terrain.png", diagonal_png(2048, 2048))));
    // At 10 cm per pixel the 2048-pixel picture spans 20480 cm, so borders around the origin map
    // to the picture's centre, 10240, and the size is the border span.
    ASSERT_TRUE(tool.set_params_from_border(-5000, 5000, -3000, 3000, 10));
    EXPECT_EQ(tool.get_pos_x(), 10240);
    EXPECT_EQ(tool.get_pos_y(), 10240);
    EXPECT_EQ(tool.get_width(), 10000);
    EXPECT_EQ(tool.get_height(), 6000);

    const std::string path = m_dir.path() + "/area.dds";
    ASSERT_TRUE(tool.save_heightmap(path));
    const std::string dds = System_info::read_file(path);
    Heightmap map;
    ASSERT_TRUE(map.read_heightmap(dds.data(), dds.size()));
    // 10000 x 6000 cm at 10 cm per pixel; left edge (10240 - 5000) / 10 = 524 and top edge (10240
    // - 3000) / 10 = 724.
    ASSERT_EQ(map.get_data_width(), 1000);
    ASSERT_EQ(map.get_data_height(), 600);
    // Pixel (x, y) of the picture holds x + y: the cut starts at (524, 724).
    EXPECT_FLOAT_EQ(map.get_data(0, 0) * 65535.0f, 524 + 724);
    EXPECT_FLOAT_EQ(map.get_data(999, 599) * 65535.0f, 1523 + 1323);
}

TEST_F(Heightmap_tool_test, misaligned_area_is_reported_and_stored)
{
    Log_capture log;
    Heightmap_tool tool;
    // 1005 is not a multiple of 10, so the width check is logged, yet set_params still returns
    // true and keeps the value.
    EXPECT_TRUE(tool.set_params(1000, 1000, 1005, 500, 10));
    EXPECT_TRUE(log.contains("(width%centimeter_per_pixel)==0"));
    EXPECT_FALSE(log.contains("(height%centimeter_per_pixel)==0"));
    EXPECT_EQ(tool.get_width(), 1005);
    EXPECT_EQ(tool.get_centimeter_per_pixel(), 10);

    // A zero scale is refused outright and leaves the earlier scale of 10 in place.
    EXPECT_FALSE(tool.set_params(10, 10, 10, 10, 0));
    EXPECT_TRUE(log.contains("centimeter_per_pixel>0"));
    EXPECT_EQ(tool.get_centimeter_per_pixel(), 10);
}

TEST_F(Heightmap_tool_test, area_past_the_picture_is_refused_before_writing)
{
    Heightmap_tool tool;
    // 8 x 4 pixels at 10 cm per pixel is 80 x 40 cm; each case centres a rectangle so that one
    // edge crosses, e.g. the right edge 70 + 40 / 2 = 90 > 80.
    ASSERT_TRUE(tool.load_heightmap(write("small.png", diagonal_png(8, 4))));
    const struct
    {
        const char* name;
        int pos_x, pos_y, width, height;
        const char* logged;
    } cases[] = {
        {"right edge", 70, 20, 40, 20, "rect.right<=texture_width"},
        {"left edge", 10, 20, 40, 20, "rect.left >=0"},
        {"top edge", 40, 10, 40, 40, "rect.top >=0"},
        {"bottom edge", 40, 30, 40, 40, "rect.bottom <=texture_height"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        Log_capture log;
        // set_params accepts areas outside the picture; the bounds are only checked when saving.
        ASSERT_TRUE(tool.set_params(test.pos_x, test.pos_y, test.width, test.height, 10));
        const std::string path = m_dir.path() + "/out.dds";
        EXPECT_FALSE(tool.save_heightmap(path));
        EXPECT_TRUE(log.contains(test.logged));
        // The refusal comes before the file is created, so nothing is left at the path.
        EXPECT_FALSE(System_info::file_exists(path));
    }
}

TEST_F(Heightmap_tool_test, a_failed_load_drops_the_previous_picture)
{
    Log_capture log;
    Heightmap_tool tool;
    ASSERT_TRUE(tool.load_heightmap(write("first.png", diagonal_png(4, 4))));
    EXPECT_TRUE(tool.has_picture());
    // Bytes that are no picture make the load fail and log the failed result check.
    EXPECT_FALSE(tool.load_heightmap(write("broken.png", "not a picture")));
    EXPECT_FALSE(tool.has_picture());
    EXPECT_TRUE(log.contains("SUCCEEDED(hr)"));
    // With no picture, neither the border-based area nor DDS output can be produced.
    EXPECT_FALSE(tool.set_params_from_border(-10, 10, -10, 10, 10));
    std::string dds;
    EXPECT_FALSE(tool.make_heightmap_dds(dds));
}

} // namespace
