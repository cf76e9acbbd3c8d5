/*
 * Checks that Area_map and Heightmap load files by relative path once a Directory_registry rooted
 * at a temporary folder exists, and that loading is refused, with a logged message, while none
 * exists.
 */
#include "maps/area_map.h"
#include "maps/heightmap.h"

#include "core/system_info.h"
#include "directory_registry.h"
#include "grid_test_files.h"
#include "log_capture.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace {

TEST(Map_resources, maps_load_through_the_registry)
{
    Temp_dir data;
    ASSERT_TRUE(System_info::create_directory(data.path() + "/scenes"));
    // The words are width 2 and height 1, then the pairs (0, 0) and (1, 1); index 1 is cell (1,
    // 0), which is set to 1.
    ASSERT_TRUE(System_info::write_file(data.path() + "/scenes/walk.area", words({2, 1, 0, 0, 1, 1})));
    ASSERT_TRUE(System_info::write_file(data.path() + "/scenes/walk.dds", luminance_dds(2, 1, {0, 65535})));
    Directory_registry registry(data.path());

    Area_map area;
    ASSERT_TRUE(area.load_area_file("scenes/walk.area"));
    EXPECT_EQ(area.get_element(1, 0), 1);
    Area_map picture;
    ASSERT_TRUE(picture.load_area_map("scenes/walk.dds"));
    // Read as an area map, the same DDS gives the raw pixel value 65535, where the height map
    // gives 1.0.
    EXPECT_EQ(picture.get_element(0, 0), 65535);
    Heightmap heights;
    ASSERT_TRUE(heights.load_heightmap("scenes/walk.dds"));
    EXPECT_EQ(heights.get_data(1, 0), 1.0f);

    Log_capture log;
    EXPECT_FALSE(area.load_area_file("scenes/missing.area"));
    // The failed load leaves the earlier contents in place.
    EXPECT_EQ(area.get_element(1, 0), 1);
}

TEST(Map_resources, loading_without_a_registry_is_refused)
{
    Log_capture log;
    Area_map area;
    EXPECT_FALSE(area.load_area_file("walk.area"));
    EXPECT_FALSE(area.load_area_map("walk.dds"));
    Heightmap heights;
    EXPECT_FALSE(heights.load_heightmap("walk.dds"));
    EXPECT_TRUE(log.contains("m_resources != NULL"));
}

} // namespace
