/*
 * Tests how Config_file reads through a Directory_registry. A manifest's id is resolved inside the
 * registry's root, while read_file refuses a disk path that the registry also knows as a resource.
 * Without a registry, read_resource fails. Each failure is checked through the exact log text
 * captured by Log_capture, and through content that a failed read keeps.
 */
#include "config/config_file.h"

#include "core/system_info.h"
#include "directory_registry.h"
#include "log_capture.h"
#include "resources.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Messages = std::vector<std::string>;

} // namespace

TEST(Config_file_resources, manifests_are_read_from_the_registry)
{
    Temp_dir data;
    System_info::create_directory(data.path() + "/scenes");
    ASSERT_TRUE(System_info::write_file(data.path() + "/scenes/harbour.conf", "# cameras\n[cam1]\nlook_x=-0.5\n"));
    // The registry's root is the temporary directory, so the id "scenes/harbour.conf" names the
    // file written above.
    Directory_registry registry(data.path());

    Config_file manifest("scenes/harbour.conf");
    EXPECT_EQ(manifest.get_sections(), Stringvec{"cam1"});
    EXPECT_EQ(manifest.get_value_float("cam1.look_x"), -0.5f);
    // Writing the buffer back gives the source text unchanged, comment line included.
    EXPECT_EQ(manifest.write_buffer(), "# cameras\n[cam1]\nlook_x=-0.5\n");

    // A failed read_resource logs a message and keeps the sections that were loaded before.
    Log_capture capture;
    EXPECT_FALSE(manifest.read_resource("scenes/missing.conf"));
    EXPECT_FALSE(capture.messages().empty());
    EXPECT_EQ(manifest.get_sections(), Stringvec{"cam1"});
}

TEST(Config_file_resources, files_on_disk_must_not_shadow_a_resource)
{
    Temp_dir data;
    const std::string path = data.path() + "/game.conf";
    ASSERT_TRUE(System_info::write_file(path, "[graphics]\nwidth=800\n"));
    // Rooted at "/", the registry also knows the absolute path of the file on disk as a resource
    // id.
    Directory_registry registry("/");

    // The root provider knows every absolute path as an id.
    Log_capture capture;
    Config_file settings;
    EXPECT_FALSE(settings.read_file(path));
    EXPECT_EQ(capture.messages(),
              Messages{"Assertion failed! (! Resources::get_instance()->has_resource( config_filename ))."});
    // The refused read loads nothing, so the settings stay empty.
    EXPECT_EQ(settings.get_sections(), Stringvec());
}

TEST(Config_file_resources, files_are_read_from_disk_with_or_without_a_registry)
{
    Temp_dir data;
    const std::string path = data.path() + "/game.conf";
    ASSERT_TRUE(System_info::write_file(path, "[graphics]\nwidth=800\n"));
    {
        Config_file settings;
        EXPECT_TRUE(settings.read_file(path));
        EXPECT_EQ(settings.get_value_int("graphics.width"), 800);
    }
    {
        Temp_dir other;
        // A registry rooted elsewhere does not know the path, so the plain disk read goes through.
        Directory_registry registry(other.path());
        Config_file settings;
        EXPECT_TRUE(settings.read_file(path));
        EXPECT_EQ(settings.get_value_int("graphics.width"), 800);

        Log_capture capture;
        EXPECT_FALSE(settings.read_file(data.path() + "/missing.conf"));
        // A missing file is reported by its full path.
        EXPECT_EQ(capture.messages(), Messages{"failure on reading " + data.path() + "/missing.conf"});
    }

    Log_capture capture;
    Config_file settings;
    EXPECT_FALSE(settings.read_resource("game.conf"));
    // Outside the registry scope no registry is left, so read_resource fails on its first check.
    EXPECT_EQ(capture.messages(), Messages{"Assertion failed! (resources)."});
}
