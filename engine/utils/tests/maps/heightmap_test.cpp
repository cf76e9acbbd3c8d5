/*
 * Checks that Heightmap turns a 16-bit luminance DDS into samples of pixel / 65535, maps those
 * samples onto heights through set_min_max, and interpolates heights over the world rectangle
 * given by set_bounds. Most tests build the map through heightmap_of. Its 0..65535 range makes
 * each height equal its pixel value, so expected heights can be worked straight from the pixel
 * lists. Heights blend the corners of a cell over two triangles and clamp at the edges. get_sample
 * reads one pixel without blending. Bad indices and empty maps return 0, and a rejected file
 * either keeps or clears the earlier samples, depending on how it fails.
 */
#include "maps/heightmap.h"

#include "grid_test_files.h"
#include "log_capture.h"

#include <gtest/gtest.h>

namespace {

// A height map of the given pixels over world bounds (0, 0)-(right, bottom)
// and a height range of 0..65535, so that heights read as pixel values.
Heightmap heightmap_of(uint32_t width, uint32_t height, const std::vector<uint16_t>& pixels, float right,
                       float bottom)
{
    const std::string dds = luminance_dds(width, height, pixels);
    Heightmap map;
    // EXPECT is used instead of ASSERT because ASSERT cannot be used in a function that returns a
    // value; a failed read marks the test failed, but the map is still returned.
    EXPECT_TRUE(map.read_heightmap(dds.data(), dds.size()));
    map.set_bounds(0.0f, 0.0f, right, bottom);
    // As the range test confirms, height = min + sample × (max − min), so with 0 and 65535 a
    // sample of p / 65535 reads back as p.
    map.set_min_max(0.0f, 65535.0f);
    return map;
}

TEST(Heightmap, samples_are_pixels_over_65535)
{
    const std::string dds = luminance_dds(2, 2, {0, 65535, 32768, 1});
    Heightmap map;
    ASSERT_TRUE(map.read_heightmap(dds.data(), dds.size()));
    EXPECT_EQ(map.get_data_width(), 2);
    EXPECT_EQ(map.get_data_height(), 2);
    EXPECT_EQ(map.get_data(0, 0), 0.0f);
    EXPECT_EQ(map.get_data(1, 0), 1.0f);
    // Pixels are row-major, so index 2 of the list is (0, 1).
    EXPECT_EQ(map.get_data(0, 1), 32768 * (1.0f / 65535.0f));
    EXPECT_EQ(map.get_data(1, 1), 1.0f / 65535.0f);
}

// Cell (0,0) of a 3 x 2 grid over (0,0)-(20,10): corners 0 (top left), 100
// (top right), 1000 (bottom left), 4000 (bottom right).
TEST(Heightmap, height_is_linear_on_both_triangles_of_a_cell)
{
    // The three columns span 20 units over two gaps and the two rows span 10 over one, so inside
    // cell (0,0) u = x / 10 and v = y / 10; the 7 and 9 of column 2 lie outside this cell.
    const Heightmap map = heightmap_of(3, 2, {0, 100, 7, 1000, 4000, 9}, 20.0f, 10.0f);
    const struct
    {
        const char* name;
        float x, y;
        float expected;
    } cases[] = {
        {"top left corner", 0.0f, 0.0f, 0.0f},
        {"first triangle, u 0.25 v 0.5", 2.5f, 5.0f, 0.25f * 100 + 0.5f * 1000},
        {"first triangle near the diagonal", 4.0f, 5.0f, 0.4f * 100 + 0.5f * 1000},
        // Second triangle: s1 - ((s1 - 100) (1 - v) + (s1 - 1000) (1 - u)).
        {"second triangle, u 0.75 v 0.5", 7.5f, 5.0f, 4000 - ((4000 - 100) * 0.5f + (4000 - 1000) * 0.25f)},
        {"on the diagonal both triangles agree", 5.0f, 5.0f, 550.0f},
        {"bottom right corner of the cell", 10.0f, 10.0f, 4000.0f},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        // (5, 5) has u + v = 1: the first triangle gives 0.5 × 100 + 0.5 × 1000 = 550 and the
        // second gives 4000 − 1950 − 1500 = 550, so the two planes meet on the diagonal.
        EXPECT_NEAR(map.get_height(test.x, test.y), test.expected, 0.05f);
    }
}

TEST(Heightmap, last_column_and_row_have_no_slope_past_the_edge)
{
    // (20, 5) is column 2 at v = 0.5, between 7 and 9, giving 8; (15, 10) is row 1 at u = 0.5,
    // between 4000 and 9, giving 2004.5; (99, −99) clamps to (20, 0), which is pixel 7.
    const Heightmap map = heightmap_of(3, 2, {0, 100, 7, 1000, 4000, 9}, 20.0f, 10.0f);
    // Last column: no neighbour on the right, the slope down to (2,1) counts.
    EXPECT_NEAR(map.get_height(20.0f, 5.0f), 7 + 0.5f * 2, 0.05f);
    // Last row: only the slope to the right counts.
    EXPECT_NEAR(map.get_height(15.0f, 10.0f), 4000 - 0.5f * (4000 - 9), 0.05f);
    // Points outside the rectangle are clamped to its edge.
    EXPECT_NEAR(map.get_height(99.0f, -99.0f), 7.0f, 0.05f);
}

TEST(Heightmap, range_maps_samples_onto_heights)
{
    Heightmap map = heightmap_of(2, 1, {0, 65535}, 10.0f, 0.0f);
    map.set_min_max(-2.0f, 6.0f);
    EXPECT_EQ(map.get_min(), -2.0f);
    EXPECT_EQ(map.get_max(), 6.0f);
    EXPECT_NEAR(map.get_height(0.0f, 0.0f), -2.0f, 1e-5f);
    EXPECT_NEAR(map.get_height(10.0f, 0.0f), 6.0f, 1e-5f);
    // (2.5, 0) lies a quarter of the way from sample 0 to sample 1, so the height is −2 + 0.25 × 8
    // = 0.
    EXPECT_NEAR(map.get_height(2.5f, 0.0f), 0.0f, 1e-5f);
}

TEST(Heightmap, degenerate_grids_and_rectangles_read_samples_instead_of_dividing_by_zero)
{
    const struct
    {
        const char* name;
        uint32_t width, height;
        std::vector<uint16_t> pixels;
        float right, bottom;
        float x, y;
        float expected;
    } cases[] = {
        {"one row", 3, 1, {10, 20, 40}, 20.0f, 10.0f, 15.0f, 3.0f, 30.0f},
        {"one column", 1, 3, {10, 20, 40}, 20.0f, 10.0f, 3.0f, 7.5f, 30.0f},
        {"one cell", 1, 1, {123}, 20.0f, 10.0f, 3.0f, 7.5f, 123.0f},
        {"zero-width rectangle", 3, 2, {10, 20, 40, 50, 60, 80}, 0.0f, 10.0f, 0.0f, 5.0f, 30.0f},
        {"zero-height rectangle", 3, 2, {10, 20, 40, 50, 60, 80}, 20.0f, 0.0f, 5.0f, 0.0f, 15.0f},
        {"point rectangle", 3, 2, {10, 20, 40, 50, 60, 80}, 0.0f, 0.0f, 5.0f, 5.0f, 10.0f},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        // In the one-row case x = 15 is halfway between columns 1 and 2 (20 and 40), giving 30
        // whatever y is. With zero width every x falls on column 0, and y = 5 is halfway down its
        // 10 and 50, giving 30.
        const Heightmap map = heightmap_of(test.width, test.height, test.pixels, test.right, test.bottom);
        EXPECT_NEAR(map.get_height(test.x, test.y), test.expected, 0.05f);
    }
}

TEST(Heightmap, sample_reads_one_cell_with_row_0_at_the_bottom)
{
    Heightmap map = heightmap_of(2, 3, {1, 2, 3, 4, 5, 6}, 10.0f, 20.0f);
    // The bounds are set again with the y limits swapped. The expected samples still show y 0
    // reading row 0 and y 20 reading the last row.
    map.set_bounds(0.0f, 20.0f, 10.0f, 0.0f);
    EXPECT_NEAR(map.get_sample(0.0f, 0.0f), 1.0f, 1e-3f);
    // x 9 of 10 over one gap is 0.9 and y 19 of 20 over two gaps is 1.9; both drop to whole cells,
    // so this reads pixel (0, 1), which is 3, with no blending.
    EXPECT_NEAR(map.get_sample(9.0f, 19.0f), 3.0f, 1e-3f);
    EXPECT_NEAR(map.get_sample(10.0f, 20.0f), 6.0f, 1e-3f);
    // y 99 lies past the bounds and is held to the last row.
    EXPECT_NEAR(map.get_sample(10.0f, 99.0f), 6.0f, 1e-3f);
}

TEST(Heightmap, bad_reads_are_refused)
{
    // The capture is created first so that the failed-condition messages logged by the
    // out-of-range reads below are caught.
    Log_capture log;
    Heightmap map = heightmap_of(2, 1, {5, 6}, 10.0f, 0.0f);
    EXPECT_EQ(map.get_data(2, 0), 0.0f);
    EXPECT_TRUE(log.contains("x < m_iwidth"));
    EXPECT_EQ(map.get_data(0, -1), 0.0f);
    EXPECT_TRUE(log.contains("y >= 0"));

    // A map that never loaded has no samples, and both lookups return 0.
    const Heightmap empty;
    EXPECT_EQ(empty.get_height(1.0f, 1.0f), 0.0f);
    EXPECT_EQ(empty.get_sample(1.0f, 1.0f), 0.0f);
}

TEST(Heightmap, failed_loads_keep_or_drop_the_samples)
{
    Heightmap map = heightmap_of(2, 1, {5, 6}, 10.0f, 0.0f);
    std::string rgb = luminance_dds(1, 1, {9});
    // Overwriting the pixel-format flag word at offset 80 makes the loader reject the file, and
    // the earlier 2 × 1 samples survive.
    put_u32(rgb, 80, 0x40);
    EXPECT_FALSE(map.read_heightmap(rgb.data(), rgb.size()));
    EXPECT_EQ(map.get_data_width(), 2);
    EXPECT_NEAR(map.get_height(10.0f, 0.0f), 6.0f, 1e-3f);

    // Three pixels for a 2 × 2 image leave the data one sample short. This failure clears the map,
    // so width, height and heights all drop to 0.
    const std::string truncated = luminance_dds(2, 2, {1, 2, 3});
    EXPECT_FALSE(map.read_heightmap(truncated.data(), truncated.size()));
    EXPECT_EQ(map.get_data_width(), 0);
    EXPECT_EQ(map.get_data_height(), 0);
    EXPECT_EQ(map.get_height(10.0f, 0.0f), 0.0f);
}

} // namespace
