/*
 * Tests System_info: turning file-time ticks into calendar fields, file and directory calls on a
 * Temp_dir, the application data folder taken from the environment, and temporary files and memory
 * figures.
 */
#include "core/system_info.h"

#include "temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

TEST(System_info, file_time_zero_is_monday_first_of_1601)
{
    Detailed_time time;
    // Tick 0 is the start of the count.
    System_info::time_to_detailed_time(0, time);
    EXPECT_EQ(time.year, 1601);
    EXPECT_EQ(time.month, 1);
    EXPECT_EQ(time.day, 1);
    // day_of_week counts Monday as 1; the next test has Thursday as 4.
    EXPECT_EQ(time.day_of_week, 1);
    EXPECT_EQ(time.hour, 0);
    EXPECT_EQ(time.minute, 0);
    EXPECT_EQ(time.seconds, 0);
    EXPECT_EQ(time.milliseconds, 0);
}

TEST(System_info, file_time_matches_the_calendar)
{
    // 2026-12-31 23:59:58.750 UTC, a Thursday.
    const int64_t unix_seconds = 1798761598;
    // Adding 11644473600 seconds moves the count's start to 1601, where tick 0 lies in the
    // previous test; multiplying by 10000000 gives ticks of 100 ns, so the extra 7500000 ticks are
    // the 750 ms checked below.
    const int64_t ticks = (unix_seconds + 11644473600LL) * 10000000LL + 7500000;
    Detailed_time time;
    System_info::time_to_detailed_time(ticks, time);
    EXPECT_EQ(time.year, 2026);
    EXPECT_EQ(time.month, 12);
    EXPECT_EQ(time.day, 31);
    EXPECT_EQ(time.day_of_week, 4);
    EXPECT_EQ(time.hour, 23);
    EXPECT_EQ(time.minute, 59);
    EXPECT_EQ(time.seconds, 58);
    EXPECT_EQ(time.milliseconds, 750);

    const int64_t now = System_info::get_time();
    System_info::time_to_detailed_time(now, time);
    // get_time returns ticks on the same scale, so the current year must come out plausible.
    EXPECT_GE(time.year, 2024);
}

TEST(System_info, files_and_directories)
{
    Temp_dir dir;
    const std::string file = dir.path() + "/data.bin";
    // The length argument keeps the NUL byte inside the content.
    const std::string content("a\0b\xFF", 4);

    EXPECT_FALSE(System_info::file_exists(file));
    ASSERT_TRUE(System_info::write_file(file, content));
    EXPECT_TRUE(System_info::file_exists(file));
    EXPECT_EQ(System_info::get_filesize(file), 4);
    EXPECT_EQ(System_info::read_file(file), content);
    EXPECT_GT(System_info::get_file_time(file), 0);

    // Directories are not files, files are not directories.
    EXPECT_FALSE(System_info::file_exists(dir.path()));
    EXPECT_TRUE(System_info::directory_exists(dir.path()));
    EXPECT_FALSE(System_info::directory_exists(file));

    ASSERT_TRUE(System_info::create_directory(dir.path() + "/sub"));
    Stringvec names = System_info::list_files(dir.path());
    std::sort(names.begin(), names.end());
    // Listings include "." and "..", so an empty folder lists two names.
    EXPECT_EQ(names, (Stringvec{".", "..", "data.bin", "sub"}));
    EXPECT_EQ(System_info::list_files(dir.path() + "/sub").size(), 2u);

    System_info::delete_file(file);
    EXPECT_FALSE(System_info::file_exists(file));
    // A deleted file reads as empty text, and its size as -1.
    EXPECT_EQ(System_info::read_file(file), "");
    EXPECT_EQ(System_info::get_filesize(file), -1);
}

TEST(System_info, appdata_dir_follows_xdg_with_trailing_slash)
{
    // The old value is saved so it can be put back at the end.
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string saved_value = saved ? saved : "";

    setenv("XDG_DATA_HOME", "/srv/data", 1);
    // A trailing slash is added when missing and not doubled when present.
    EXPECT_EQ(System_info::get_appdata_dir(), "/srv/data/");
    setenv("XDG_DATA_HOME", "/srv/data/", 1);
    EXPECT_EQ(System_info::get_appdata_dir(), "/srv/data/");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/home/player", 1);
    // Without XDG_DATA_HOME the folder is .local/share under HOME.
    EXPECT_EQ(System_info::get_appdata_dir(), "/home/player/.local/share/");

    if (saved)
        setenv("XDG_DATA_HOME", saved_value.c_str(), 1);
}

TEST(System_info, temp_files_are_unique_and_empty)
{
    const std::string a = System_info::get_temp_file();
    const std::string b = System_info::get_temp_file();
    EXPECT_NE(a, b);
    // Each temporary file already exists, empty, under a name of its own.
    EXPECT_EQ(System_info::get_filesize(a), 0);
    System_info::delete_file(a);
    System_info::delete_file(b);
    EXPECT_GT(System_info::get_memory_page_size(), 0);
    // The total physical memory is never less than the available memory.
    EXPECT_GE(System_info::get_physical_memory_size(), System_info::get_physical_memory_available());
}
