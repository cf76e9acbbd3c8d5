/*
 * Checks the grid and scenario readers in grid_files: that LF and CRLF give the same map, that
 * malformed Moving AI maps are refused with a message, that area files and DDS data are told apart
 * by their contents, and that .scen lines are split into their nine fields. cells() flattens a map
 * row by row through get_element so that grids can be compared as one vector.
 */
#include "grid_files.h"

#include "maps/area_map.h"

#include <gtest/gtest.h>

namespace {

std::vector<int32_t> cells(const Area_map& map)
{
    std::vector<int32_t> values;
    for (int iy = 0; iy < map.get_height(); ++iy)
        for (int ix = 0; ix < map.get_width(); ++ix)
            values.push_back(map.get_element(ix, iy));
    return values;
}

TEST(Grid_files, moving_ai_maps_read_with_either_line_end)
{
    // Row ".@GT" gives 0, 1, 0, 1 ('.' and 'G' walkable); row "S.OW" gives 0, 0, 1, 1.
    const std::vector<int32_t> expected = {0, 1, 0, 1, 0, 0, 1, 1};
    for (const std::string end : {"\n", "\r\n"})
    {
        // The text starts with "type ", so read_grid_file sends it to the Moving AI parser.
        const std::string text = "type octile" + end + "height 2" + end + "width 4" + end + "map" + end + ".@GT" +
                                 end + "S.OW" + end;
        Area_map map;
        std::string error;
        ASSERT_TRUE(read_grid_file(text, map, error)) << error;
        EXPECT_EQ(map.get_width(), 4);
        EXPECT_EQ(map.get_height(), 2);
        EXPECT_EQ(cells(map), expected);
    }
}

TEST(Grid_files, malformed_moving_ai_maps_are_refused)
{
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"short row", "type octile\nheight 2\nwidth 3\nmap\n...\n..\n"},
        {"missing row", "type octile\nheight 3\nwidth 3\nmap\n...\n...\n"},
        {"no map line", "type octile\nheight 1\nwidth 1\n.\n"},
        {"unreadable height", "type octile\nheight x\nwidth 1\nmap\n.\n"},
        {"unknown header", "type octile\ndepth 1\nmap\n.\n"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        Area_map map;
        std::string error;
        EXPECT_FALSE(read_moving_ai_map(test.text, map, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(Grid_files, area_files_and_dds_maps_are_told_apart_by_content)
{
    Area_map source;
    // Two 32-bit little-endian cells, 0 then 1, for a grid 2 wide and 1 high.
    ASSERT_TRUE(source.set_from_array(std::string("\0\0\0\0\1\0\0\0", 8), 2, 1));
    Area_map map;
    std::string error;
    ASSERT_TRUE(read_grid_file(source.make_area_file(), map, error)) << error;
    EXPECT_EQ(cells(map), (std::vector<int32_t>{0, 1}));
    // "DDS nonsense" reaches the DDS reader through its magic and fails there; "xy" reaches the
    // area-file reader and fails there.
    EXPECT_FALSE(read_grid_file("DDS nonsense", map, error));
    EXPECT_FALSE(read_grid_file("xy", map, error));
}

TEST(Grid_files, scenarios_read_field_by_field)
{
    // The first problem ends in CRLF and a blank line follows it; both are dropped, leaving two
    // scenarios.
    const std::string text = "version 1\n"
                             "0\tarena2.map\t281\t209\t137\t61\t136\t61\t1.00000000\r\n"
                             "\n"
                             "3\tarena2.map\t281\t209\t10\t20\t30\t40\t33.55634919\n";
    std::vector<Scenario> scenarios;
    std::string error;
    ASSERT_TRUE(read_scenarios(text, scenarios, error)) << error;
    ASSERT_EQ(scenarios.size(), 2u);
    EXPECT_EQ(scenarios[1].bucket, 3);
    EXPECT_EQ(scenarios[1].map_name, "arena2.map");
    EXPECT_EQ(scenarios[1].map_width, 281);
    EXPECT_EQ(scenarios[1].map_height, 209);
    EXPECT_EQ(scenarios[1].start_x, 10);
    EXPECT_EQ(scenarios[1].start_y, 20);
    EXPECT_EQ(scenarios[1].goal_x, 30);
    EXPECT_EQ(scenarios[1].goal_y, 40);
    EXPECT_DOUBLE_EQ(scenarios[1].optimal_length, 33.55634919);

    scenarios.clear();
    // The first input lacks the version line; the second has only five of the nine fields.
    EXPECT_FALSE(read_scenarios("0\tx.map\t1\t1\t0\t0\t0\t0\t0\n", scenarios, error));
    EXPECT_FALSE(read_scenarios("version 1\n0\tx.map\t1\t1\t0\n", scenarios, error));
}

} // namespace
