/*
 * Checks that a view made from a file map points at exactly the requested offset, even when the
 * offset is not page aligned, and that a view keeps its bytes after its map is destroyed. A
 * missing path, a directory or a name with an embedded NUL gives no map.
 */
#include "file_map.h"

#include "core/system_info.h"
#include "resource_test_support.h"
#include "temp_dir.h"

#include <cstring>
#include <filesystem>

TEST(File_map, view_points_at_exactly_the_requested_byte)
{
    Temp_dir dir;
    const size_t page = static_cast<size_t>(System_info::get_memory_page_size());
    // The file is three pages plus 200 bytes, so windows can start mid-page and cross page
    // boundaries. Each byte comes from its index, so a view shifted by one byte compares unequal.
    std::string bytes(3 * page + 200, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 % 251);
    write_bytes(dir.path() + "/data", bytes);

    std::unique_ptr<File_map> map = File_map::create(dir.path() + "/data");
    ASSERT_TRUE(map);
    EXPECT_EQ(map->get_size(), static_cast<int64_t>(bytes.size()));

    const struct
    {
        size_t offset;
        size_t size;
    } windows[] = {
        {0, 1}, {1, 10}, {page - 1, 2}, {page, page}, {page + 17, 2 * page}, {3 * page + 199, 1}, {5, bytes.size() - 5},
    };
    for (const auto& window : windows)
    {
        SCOPED_TRACE(window.offset);
        std::unique_ptr<File_map_view> view = map->create_view(static_cast<int64_t>(window.offset), window.size);
        ASSERT_TRUE(view);
        EXPECT_EQ(std::memcmp(view->get_data(), bytes.data() + window.offset, window.size), 0);
    }

    // A view stays valid when its map goes.
    std::unique_ptr<File_map_view> last = map->create_view(static_cast<int64_t>(page + 3), 4);
    map.reset();
    EXPECT_EQ(std::memcmp(last->get_data(), bytes.data() + page + 3, 4), 0);
}

TEST(File_map, only_regular_files_open)
{
    Temp_dir dir;
    std::filesystem::create_directory(dir.path() + "/folder");
    EXPECT_EQ(File_map::create(dir.path() + "/missing"), nullptr);
    EXPECT_EQ(File_map::create(dir.path() + "/folder"), nullptr);
    EXPECT_EQ(File_map::create(std::string("a\0b", 3)), nullptr);
}
