/*
 * Exercises Area_map, which stores a grid of 32-bit cell values as runs: parallel lists of the
 * linear index where each run starts and the value it holds. Maps are built from a packed array,
 * from an area file of width, height and start-value pairs, or from a 16-bit luminance DDS. The
 * tests check the runs, the round trips between these forms, and that malformed input is logged
 * and leaves the map empty. Further tests cover world-to-cell conversion within set bounds,
 * drawing to and from pixel buffers in array mode (written back to runs only when that mode ends),
 * and the ring search for a value.
 */
#include "maps/area_map.h"

#include "core/system_info.h"
#include "grid_test_files.h"
#include "log_capture.h"
#include "temp_dir.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Interleaves the two parallel run lists as start, value, start, value, the order an area file
// stores them in after its header.
std::vector<int32_t> runs_as_pairs(const Area_map& map)
{
    std::vector<int32_t> pairs;
    for (size_t k = 0; k < map.get_run_starts().size(); ++k)
    {
        pairs.push_back(map.get_run_starts()[k]);
        pairs.push_back(map.get_run_values()[k]);
    }
    return pairs;
}

// A map whose cells hold the given values, row-major.
Area_map map_of(int width, int height, const std::vector<int32_t>& values)
{
    std::string bytes;
    for (const int32_t value : values)
        put_u32(bytes, bytes.size(), static_cast<uint32_t>(value));
    Area_map map;
    EXPECT_TRUE(map.set_from_array(bytes, width, height));
    return map;
}

// A map whose every cell holds its own linear index.
Area_map numbered_map(int width, int height)
{
    std::vector<int32_t> values(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<int32_t>(i);
    return map_of(width, height, values);
}

void expect_empty(const Area_map& map)
{
    EXPECT_EQ(map.get_width(), 0);
    EXPECT_EQ(map.get_height(), 0);
    EXPECT_TRUE(map.get_run_starts().empty());
}

TEST(Area_map, white_dds_loads_as_one_walkable_run)
{
    // A DDS pixel p becomes the cell value 65535 - p, so all-white pixels give a single run of 0.
    const std::string dds = luminance_dds(3, 2, std::vector<uint16_t>(6, 65535));
    Area_map map;
    ASSERT_TRUE(map.read_area_map(dds.data(), dds.size()));
    EXPECT_EQ(map.get_width(), 3);
    EXPECT_EQ(map.get_height(), 2);
    EXPECT_EQ(runs_as_pairs(map), (std::vector<int32_t>{0, 0}));
    for (int iy = 0; iy < 2; ++iy)
        for (int ix = 0; ix < 3; ++ix)
            EXPECT_EQ(map.get_element(ix, iy), 0);
}

TEST(Area_map, dds_pixels_become_runs_of_65535_minus_the_pixel_across_rows)
{
    const std::string dds = luminance_dds(3, 2, {65535, 65535, 0, 0, 65534, 65534});
    Area_map map;
    ASSERT_TRUE(map.read_area_map(dds.data(), dds.size()));
    // The cells are 0, 0, 65535, 65535, 1, 1. The run starting at index 2 spans the end of row 0
    // and the start of row 1, because runs follow the linear index.
    EXPECT_EQ(runs_as_pairs(map), (std::vector<int32_t>{0, 0, 2, 65535, 4, 1}));
    EXPECT_EQ(map.get_element(0, 1), 65535);
    EXPECT_EQ(map.get_element(2, 1), 1);
}

TEST(Area_map, dds_without_pixels_loads_as_an_empty_map)
{
    // A zero side with no pixel data is accepted even when the other side is two billion, and it
    // replaces the 1 by 1 map.
    for (const auto& size : {std::make_pair(0u, 0u), std::make_pair(0u, 2000000000u), std::make_pair(7u, 0u)})
    {
        const std::string dds = luminance_dds(size.first, size.second, {});
        Area_map map = map_of(1, 1, {4});
        ASSERT_TRUE(map.read_area_map(dds.data(), dds.size()));
        expect_empty(map);
    }
}

TEST(Area_map, loading_a_dds_replaces_the_previous_runs)
{
    Area_map map = map_of(3, 2, {1, 2, 3, 4, 5, 6});
    const std::string dds = luminance_dds(3, 2, std::vector<uint16_t>(6, 65535));
    ASSERT_TRUE(map.read_area_map(dds.data(), dds.size()));
    EXPECT_EQ(runs_as_pairs(map), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(map.get_element(2, 1), 0);
}

TEST(Area_map, runs_start_where_values_change_and_survive_an_area_file)
{
    const Area_map map = map_of(3, 2, {5, 5, 7, 7, 7, 5});
    // A run starts at each index whose value differs from the one before: 5, 5, 7, 7, 7, 5 gives
    // starts 0, 2 and 5.
    EXPECT_EQ(runs_as_pairs(map), (std::vector<int32_t>{0, 5, 2, 7, 5, 5}));
    const std::string file = map.make_area_file();
    // Width and height, then the three pairs: eight words, 32 bytes.
    EXPECT_EQ(file, words({3, 2, 0, 5, 2, 7, 5, 5}));
    EXPECT_EQ(file.size(), 32u);

    Temp_dir dir;
    const std::string path = dir.path() + "/map.area";
    ASSERT_TRUE(map.save_area_file(path));
    const std::string saved = System_info::read_file(path);
    EXPECT_EQ(saved, file);
    Area_map loaded;
    ASSERT_TRUE(loaded.read_area_file(saved.data(), saved.size()));
    EXPECT_EQ(loaded.get_width(), 3);
    EXPECT_EQ(loaded.get_height(), 2);
    EXPECT_EQ(runs_as_pairs(loaded), runs_as_pairs(map));
    EXPECT_EQ(loaded.get_as_array(), map.get_as_array());
}

TEST(Area_map, array_round_trip_reproduces_the_runs)
{
    const Area_map map = map_of(4, 3, {0, 0, 9, 9, -1, -1, -1, 0, 0, 0, 0, 3});
    const std::string bytes = map.get_as_array();
    ASSERT_EQ(bytes.size(), 4u * 3u * 4u);
    // Cell 4 holds -1, stored at bytes 16 to 19 with every bit set.
    EXPECT_EQ(bytes.substr(16, 4), std::string("\xff\xff\xff\xff", 4));
    Area_map copy;
    ASSERT_TRUE(copy.set_from_array(bytes, 4, 3));
    EXPECT_EQ(runs_as_pairs(copy), runs_as_pairs(map));
}

TEST(Area_map, array_of_the_wrong_length_is_refused)
{
    Log_capture log;
    Area_map map = map_of(2, 1, {4, 4});
    // A 2 by 2 map needs 16 bytes, so 12 is refused; a negative width is refused too, and both
    // leave the old cells in place.
    EXPECT_FALSE(map.set_from_array(std::string(12, '\0'), 2, 2));
    EXPECT_TRUE(log.contains("(int)(lwidth * lheight *sizeof(long))==length"));
    EXPECT_FALSE(map.set_from_array(std::string(), -1, 0));
    EXPECT_EQ(map.get_element(1, 0), 4);
}

TEST(Area_map, huge_uniform_maps_stay_small)
{
    // One column of two billion rows in two runs: 5 from index 0, then 7 from index 1999999999.
    const std::string file = words({1, 2000000000, 0, 5, 1999999999, 7});
    Area_map map;
    ASSERT_TRUE(map.read_area_file(file.data(), file.size()));
    EXPECT_EQ(map.get_element(0, 0), 5);
    EXPECT_EQ(map.get_element(0, 1999999998), 5);
    EXPECT_EQ(map.get_element(0, 1999999999), 7);
    // find_run returns the position of the run in the list, not its start index.
    EXPECT_EQ(map.find_run(0, 1999999999), 1u);
    EXPECT_EQ(map.find_run(0, 1999999998), 0u);

    // Expanding it would take eight gigabytes.
    Log_capture log;
    // get_as_array gives an empty string and change_mode(true) fails, so the map stays in run
    // mode.
    EXPECT_EQ(map.get_as_array(), "");
    EXPECT_FALSE(map.change_mode(true));
    EXPECT_FALSE(map.is_array_mode());
    EXPECT_TRUE(log.contains("too large to expand"));
}

TEST(Area_map, empty_area_file_gives_an_empty_map)
{
    Area_map map = map_of(1, 1, {3});
    // A header of zero width and height with no pairs; a default Area_map writes exactly this.
    const std::string file = words({0, 0});
    ASSERT_TRUE(map.read_area_file(file.data(), file.size()));
    expect_empty(map);
    EXPECT_EQ(Area_map().make_area_file(), file);
}

TEST(Area_map, malformed_area_files_leave_the_map_empty)
{
    const struct
    {
        const char* name;
        std::string file;
    } cases[] = {
        {"shorter than the header", std::string("\3\0\0\0\2", 5)},
        {"negative width", words({-3, 2, 0, 1})},
        {"negative height", words({3, -2, 0, 1})},
        {"more cells than run indices reach", words({65536, 65536, 0, 1})},
        {"runs for a map without cells", words({0, 5, 0, 1})},
        {"cells without runs", words({3, 2})},
        {"first run not at 0", words({3, 2, 1, 5})},
        {"run beyond the last cell", words({3, 2, 0, 5, 6, 1})},
        {"runs out of order", words({3, 2, 0, 5, 4, 1, 2, 7})},
        {"two runs at one index", words({3, 2, 0, 5, 2, 1, 2, 7})},
        {"partial run", words({3, 2, 0, 5}) + std::string("\2\0\0", 3)},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        Log_capture log;
        Area_map map = map_of(2, 2, {1, 2, 3, 4});
        // Each file is refused with a CRITICAL log, and the map is emptied rather than left with
        // its earlier cells.
        EXPECT_FALSE(map.read_area_file(test.file.data(), test.file.size()));
        expect_empty(map);
        EXPECT_TRUE(log.contains("<log:severity>CRITICAL</log:severity>"));
    }
}

TEST(Area_map, malformed_dds_files_leave_the_map_empty)
{
    std::string missing_pixel = luminance_dds(3, 2, std::vector<uint16_t>(6, 0));
    // Dropping two bytes removes exactly one 16-bit pixel.
    missing_pixel.resize(missing_pixel.size() - 2);
    std::string zero_width_with_data = luminance_dds(0, 2, {7, 7});
    // 0x80000000 does not fit a signed 32-bit width.
    std::string width_out_of_range = luminance_dds(0x80000000u, 1, {1, 2});
    // Two by a thousand needs 2000 pixels, but only four are given.
    std::string too_tall = luminance_dds(2, 1000, {1, 2, 3, 4});
    const struct
    {
        const char* name;
        std::string file;
    } cases[] = {
        {"shorter than the header", luminance_dds(1, 1, {0}).substr(0, 100)},
        {"one pixel missing", missing_pixel},
        {"zero width with pixel data", zero_width_with_data},
        {"width beyond the signed range", width_out_of_range},
        {"more rows than the data", too_tall},
        {"huge size that wraps in 32 bits", luminance_dds(0x10000, 0x10000, {1})},
    };
    // The last case declares 0x10000 by 0x10000 pixels, a product of 2^32 that is 0 in 32-bit
    // arithmetic, and it must still fail.
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        Log_capture log;
        Area_map map = map_of(2, 2, {1, 2, 3, 4});
        EXPECT_FALSE(map.read_area_map(test.file.data(), test.file.size()));
        expect_empty(map);
        EXPECT_TRUE(log.contains("<log:severity>CRITICAL</log:severity>"));
    }
}

TEST(Area_map, dds_of_another_format_leaves_the_map_alone)
{
    std::string rgb = luminance_dds(2, 1, {1, 2});
    // Overwriting the header word at offset 80, or at offset 88 below, makes the file another
    // format; unlike malformed input, this leaves the previous runs untouched.
    put_u32(rgb, 80, 0x40);
    std::string eight_bit = luminance_dds(2, 1, {1, 2});
    put_u32(eight_bit, 88, 8);
    for (const std::string& file : {rgb, eight_bit})
    {
        Log_capture log;
        Area_map map = map_of(2, 1, {4, 9});
        EXPECT_FALSE(map.read_area_map(file.data(), file.size()));
        EXPECT_TRUE(log.contains("not L16 dds format"));
        EXPECT_EQ(runs_as_pairs(map), (std::vector<int32_t>{0, 4, 1, 9}));
    }
}

TEST(Area_map, tolerated_dds_header_faults_are_logged_and_loading_goes_on)
{
    std::string small_description = luminance_dds(2, 1, {65535, 0});
    // The words at offsets 4 and 20 are set to values the loader checks with an assertion. It logs
    // the failure and still loads the pixels 65535, 0 as runs (0, 0) and (1, 65535).
    put_u32(small_description, 4, 100);
    std::string wrong_pitch = luminance_dds(2, 1, {65535, 0});
    put_u32(wrong_pitch, 20, 7);
    const struct
    {
        const char* name;
        std::string file;
        const char* logged;
    } cases[] = {
        {"description size", small_description, "surface_desc.dwSize == sizeof(surface_desc)"},
        {"pitch", wrong_pitch, "surface_desc.lPitch==bytes_to_read"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        Log_capture log;
        Area_map map;
        EXPECT_TRUE(map.read_area_map(test.file.data(), test.file.size()));
        EXPECT_TRUE(log.contains(test.logged));
        EXPECT_EQ(runs_as_pairs(map), (std::vector<int32_t>{0, 0, 1, 65535}));
    }

    // Without the pitch flag the pitch field means nothing; data after the
    // first image (mip levels) is ignored.
    std::string unflagged = luminance_dds(2, 1, {65535, 0});
    put_u32(unflagged, 8, 0x1007);
    put_u32(unflagged, 20, 7);
    unflagged += std::string(6, '\x55');
    Log_capture log;
    Area_map map;
    EXPECT_TRUE(map.read_area_map(unflagged.data(), unflagged.size()));
    EXPECT_FALSE(log.contains("lPitch"));
    EXPECT_EQ(runs_as_pairs(map), (std::vector<int32_t>{0, 0, 1, 65535}));
}

TEST(Area_map, conversions_put_row_0_at_top_except_the_mapped_value)
{
    // Bounds of 0 to 100 by 0 to 50 over 101 by 51 cells put one world unit on each cell step. So
    // 37.9 and 12.2 truncate to 37 and 12, and the far corner maps to cell (100, 50).
    Area_map map = numbered_map(101, 51);
    map.set_bounds(0.0f, 0.0f, 100.0f, 50.0f);
    int ix = -1, iy = -1;
    map.to_internal(100.0f, 50.0f, ix, iy);
    EXPECT_EQ(ix, 100);
    EXPECT_EQ(iy, 50);
    map.to_internal(37.9f, 12.2f, ix, iy);
    EXPECT_EQ(ix, 37);
    EXPECT_EQ(iy, 12);
    float x = 0.0f, y = 0.0f;
    map.to_world(100, 50, x, y);
    EXPECT_EQ(x, 100.0f);
    EXPECT_EQ(y, 50.0f);

    // With the y bounds swapped, to_world places row 0 at y = 50. get_mapped_value still reads row
    // 0 at y = 0, and row 50, holding 50 * 101 = 5050, at y = 50.
    map.set_bounds(0.0f, 50.0f, 100.0f, 0.0f);
    EXPECT_EQ(map.get_mapped_value(0.0f, 0.0f), 0);
    EXPECT_EQ(map.get_mapped_value(0.0f, 50.0f), 50 * 101);
    map.to_world(0, 0, x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 50.0f);
}

TEST(Area_map, conversions_clamp_to_the_rectangle)
{
    Area_map map = numbered_map(101, 51);
    map.set_bounds(0.0f, 0.0f, 100.0f, 50.0f);
    const struct
    {
        const char* name;
        float x, y;
        int ix, iy;
    } cases[] = {
        {"left of and below the rectangle", -10.0f, 80.0f, 0, 50},
        {"right of and above", 1e9f, -3.0f, 100, 0},
        {"not a number", std::nanf(""), std::nanf(""), 0, 0},
    };
    // Out-of-range coordinates clamp to the nearest edge cell on each axis, and NaN lands on cell
    // 0.
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        int ix = -1, iy = -1;
        map.to_internal(test.x, test.y, ix, iy);
        EXPECT_EQ(ix, test.ix);
        EXPECT_EQ(iy, test.iy);
    }

    // An inverted clamp range yields its second limit for every input.
    map.set_bounds(0.0f, 50.0f, 100.0f, 0.0f);
    for (const float y : {-5.0f, 0.0f, 25.0f, 50.0f, 90.0f})
    {
        int ix = -1, iy = -1;
        map.to_internal(10.0f, y, ix, iy);
        EXPECT_EQ(iy, 50) << y;
    }
}

TEST(Area_map, one_column_grids_and_flat_rectangles_map_to_cell_0)
{
    // With one column, or a zero-height rectangle, that axis has no span and yields cell 0. The
    // other axis still scales: y = 10 of 0 to 20 over three rows gives row 1.
    Area_map column = numbered_map(1, 3);
    column.set_bounds(0.0f, 0.0f, 10.0f, 20.0f);
    int ix = -1, iy = -1;
    column.to_internal(5.0f, 10.0f, ix, iy);
    EXPECT_EQ(ix, 0);
    EXPECT_EQ(iy, 1);
    float x = -1.0f, y = -1.0f;
    column.to_world(0, 2, x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 20.0f);
    EXPECT_EQ(column.get_mapped_value(7.0f, 20.0f), 2);

    Area_map flat = numbered_map(3, 3);
    flat.set_bounds(0.0f, 5.0f, 10.0f, 5.0f);
    flat.to_internal(10.0f, 7.0f, ix, iy);
    EXPECT_EQ(ix, 2);
    EXPECT_EQ(iy, 0);
}

TEST(Area_map, reads_outside_the_grid_are_refused)
{
    Log_capture log;
    const Area_map map = numbered_map(3, 2);
    // Each out-of-grid read returns 0 and logs the failed bound, here ix>=0 and then iy<m_iheight;
    // an empty map also gives 0.
    EXPECT_EQ(map.get_element(-1, 0), 0);
    EXPECT_TRUE(log.contains("ix>=0"));
    EXPECT_EQ(map.get_element(1, 2), 0);
    EXPECT_TRUE(log.contains("iy<m_iheight"));
    EXPECT_EQ(Area_map().get_mapped_value(0.0f, 0.0f), 0);

}

TEST(Area_map, array_edits_reach_the_runs_when_array_mode_ends)
{
    // fill_section_from_buffer writes to the expanded array, so get_element, which reads the runs,
    // still shows 0xf0 until array mode ends.
    Area_map map = map_of(4, 3, std::vector<int32_t>(12, 0xf0));
    map.change_mode(true);
    // A 4 x 3 image with rows 20 bytes apart; opaque pixels at (1,1), (2,2).
    std::vector<uint32_t> image(5 * 3, 0x00ffffff);
    image[1 * 5 + 1] = 0x01000000;
    image[2 * 5 + 2] = 0xff123456;
    // The image section from (1,1) to (2,2) lands at map (0,1), and its two pixels with a nonzero
    // top byte change map cells (0,1) and (1,2). Under mask 0x0f a cell keeps its other bits and
    // takes the masked bits of 0x35, so 0xf0 becomes 0xf5.
    ASSERT_TRUE(map.fill_section_from_buffer(image.data(), image.size() * 4, 20, 1, 1, 2, 2, 0, 1, 0x0f, 0x35));
    EXPECT_EQ(map.get_element(0, 1), 0xf0);
    map.change_mode(false);
    EXPECT_FALSE(map.is_array_mode());
    EXPECT_EQ(map.get_element(0, 1), 0xf5);
    EXPECT_EQ(map.get_element(1, 2), 0xf5);
    EXPECT_EQ(map.get_element(1, 1), 0xf0);
    EXPECT_EQ(map.get_element(0, 2), 0xf0);
}

TEST(Area_map, cells_draw_through_the_colour_table)
{
    Area_map map = map_of(3, 2, {0x10, 0x20, 0x30, 0x00, 0x10, 0x7f0});
    map.change_mode(true);
    // index = (cell & 0xf0) >> 4; entry 2 is not drawn.
    const std::vector<int32_t> colours = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                          0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x100};
    std::vector<int32_t> flags(16, 1);
    flags[2] = 0;
    std::vector<uint32_t> image(4 * 3, 0xdeadbeef);
    // The 3 by 2 map is drawn at (1,1) of a four-pixel-wide image. Cells 0x10, 0x20 and 0x30 give
    // entries 1, 2 and 3, so row 1 gets 0x22, nothing for the unflagged entry 2, then 0x44. Cells
    // 0x00, 0x10 and 0x7f0 give entries 0, 1 and 15, so row 2 gets 0x11, 0x22 and 0x100.
    ASSERT_TRUE(map.convert_section_to_buffer(image.data(), image.size() * 4, 16, 0, 0, 3, 2, 1, 1, 0xf0, 36,
                                              colours, flags));
    EXPECT_EQ(image, (std::vector<uint32_t>{0xdeadbeef, 0xdeadbeef, 0xdeadbeef, 0xdeadbeef,  //
                                            0xdeadbeef, 0x22, 0xdeadbeef, 0x44,                //
                                            0xdeadbeef, 0x11, 0x22, 0x100}));
}

TEST(Area_map, section_operations_outside_their_bounds_are_refused_untouched)
{
    Area_map map = map_of(3, 2, std::vector<int32_t>(6, 1));
    std::vector<uint32_t> image(3 * 2, 0xff000000);
    const std::vector<int32_t> table(2, 7);
    {
        Log_capture log;
        // Section operations need array mode, so before change_mode(true) the fill is refused.
        EXPECT_FALSE(map.fill_section_from_buffer(image.data(), 24, 12, 0, 0, 3, 2, 0, 0, ~0u, 5));
        EXPECT_TRUE(log.contains("array mode"));
    }
    map.change_mode(true);
    const struct
    {
        const char* name;
        int pitch, section_x, section_y, width, height, map_x, map_y;
        const char* logged;
    } fills[] = {
        {"left of the map", 12, 0, 0, 1, 1, -1, 0, "clickmap_pos_x>=0"},
        {"past the map's right edge", 12, 0, 0, 2, 1, 2, 0, "(clickmap_pos_x+section_width)<=m_iwidth"},
        {"past the map's bottom", 12, 0, 0, 1, 2, 0, 1, "(clickmap_pos_y+section_height)<=m_iheight"},
        {"past the buffer's end", 12, 1, 1, 3, 1, 0, 0, "outside the 24-byte buffer"},
        {"before the buffer's start", -12, 0, 0, 1, 2, 0, 0, "outside the 24-byte buffer"},
    };
    // The buffer is 24 bytes with rows 12 apart. A 3-pixel section from (1,1) would end at byte
    // 28, and a pitch of -12 puts row 1 at byte -12.
    for (const auto& test : fills)
    {
        SCOPED_TRACE(test.name);
        Log_capture log;
        EXPECT_FALSE(map.fill_section_from_buffer(image.data(), 24, test.pitch, test.section_x, test.section_y,
                                                  test.width, test.height, test.map_x, test.map_y, ~0u, 5));
        EXPECT_TRUE(log.contains(test.logged));
    }
    {
        Log_capture log;
        EXPECT_FALSE(map.convert_section_to_buffer(image.data(), 24, 12, 1, 0, 3, 1, 0, 0, ~0u, 0, table, table));
        EXPECT_TRUE(log.contains("(start_x+section_width)<=m_iwidth"));
    }
    {
        Log_capture log;
        // Drawing three pixels at (1,0) makes row 1 end at 12 + 4 + 12 = 28 bytes.
        EXPECT_FALSE(map.convert_section_to_buffer(image.data(), 24, 12, 0, 0, 3, 2, 1, 0, ~0u, 0, table, table));
        EXPECT_TRUE(log.contains("outside the 24-byte buffer"));
    }
    {
        // Cell value 1 under mask 3 indexes entry 1 of a one-entry table.
        Log_capture log;
        EXPECT_FALSE(map.convert_section_to_buffer(image.data(), 24, 12, 0, 0, 3, 2, 0, 0, 3u, 0,
                                                   std::vector<int32_t>(1, 9), table));
        EXPECT_TRUE(log.contains("colour tables"));
    }
    // No refused call wrote a pixel or a cell: the image is as it was filled and the map is still
    // one run of 1.
    EXPECT_EQ(image, std::vector<uint32_t>(6, 0xff000000));
    map.change_mode(false);
    EXPECT_EQ(runs_as_pairs(map), (std::vector<int32_t>{0, 1}));
}

TEST(Area_map, nearest_point_with_value_searches_rings_in_order)
{
    // 0 1 2 3 4
    const Area_map map = map_of(5, 5, {0, 0, 0, 0, 0,   //
                                       0, 0, 7, 0, 7,   //
                                       0, 9, 1, 8, 0,   //
                                       8, 0, 0, 9, 0,   //
                                       0, 0, 0, 0, 5});
    // The cell itself is tried first, then square rings of growing distance; a ring's bottom row
    // comes before its columns, so 9 is found at (3,3) rather than (1,2). From (-3, 1) the nearest
    // 8 is (0, 3). When the value is absent, false is returned and x and y are not checked.
    const struct
    {
        const char* name;
        int ix, iy;
        int32_t value;
        bool found;
        int x, y;
    } cases[] = {
        {"the cell itself", 2, 2, 1, true, 2, 2},
        {"top row before the others", 2, 2, 7, true, 2, 1},
        {"bottom row before the columns", 2, 2, 9, true, 3, 3},
        {"left column before the right", 2, 2, 8, true, 3, 2},
        {"second ring", 2, 2, 5, true, 4, 4},
        {"from outside the grid", -3, 1, 8, true, 0, 3},
        {"absent value", 2, 2, 42, false, 0, 0},
        {"absent value from far away", 1000000, -1000000, 42, false, 0, 0},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        int x = -1, y = -1;
        ASSERT_EQ(map.find_nearest_point_with_value(test.ix, test.iy, test.value, x, y), test.found);
        if (test.found)
        {
            EXPECT_EQ(x, test.x);
            EXPECT_EQ(y, test.y);
        }
    }
    int x = 0, y = 0;
    // An empty map has no cell to find.
    EXPECT_FALSE(Area_map().find_nearest_point_with_value(0, 0, 0, x, y));
}

} // namespace
