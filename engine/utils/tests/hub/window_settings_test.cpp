/*
 * Reads each settings text through read_window_settings, against either no known display modes or
 * a 1920 by 1080 largest mode. It checks the window, the warning logged for a replaced value, and
 * what the settings write back.
 */
#include "hub/window_settings.h"

#include "config/config_file.h"
#include "log_capture.h"

#include <gtest/gtest.h>

TEST(Window_settings, unusable_values_fall_back_to_their_defaults_and_nothing_else_changes)
{
    const Display_size no_modes{0, 0};
    const Display_size display{1920, 1080};
    // Surrounding spaces, a leading plus and TRUE are accepted. Zero, negative, non-numeric,
    // suffixed, empty and out-of-range values each fall back to their own default (fullscreen,
    // 1024 by 768), while the other keys stay as read. With no modes a side may reach 16384 but
    // not 16385; with the display, a width of 2560 is refused.
    const struct
    {
        const char* settings;
        Display_size largest;
        Window_settings expected;
        const char* warning; // the key named in the log, or null
    } cases[] = {
        {"[graphics]\nwidth=800\nheight=600\nfullscreen=false\n", display, {false, 800, 600}, nullptr},
        {"[graphics]\nwidth= 1920 \nheight=+1080\nfullscreen=TRUE\n", display, {true, 1920, 1080}, nullptr},
        {"", display, {true, 1024, 768}, nullptr},
        {"[graphics]\nwidth=0\n", display, {true, 1024, 768}, "graphics.width = \"0\""},
        {"[graphics]\nwidth=-1024\n", display, {true, 1024, 768}, "graphics.width = \"-1024\""},
        {"[graphics]\nwidth=wide\n", display, {true, 1024, 768}, "graphics.width = \"wide\""},
        {"[graphics]\nwidth=800px\n", display, {true, 1024, 768}, "graphics.width = \"800px\""},
        {"[graphics]\nwidth=2147483647\n", no_modes, {true, 1024, 768}, "graphics.width = \"2147483647\""},
        {"[graphics]\nwidth=99999999999999999999\n", no_modes, {true, 1024, 768}, "graphics.width"},
        {"[graphics]\nheight=16385\n", no_modes, {true, 1024, 768}, "graphics.height = \"16385\""},
        {"[graphics]\nheight=16384\n", no_modes, {true, 1024, 16384}, nullptr},
        {"[graphics]\nwidth=2560\n", display, {true, 1024, 768}, "larger than the largest display mode"},
        {"[graphics]\nheight=\n", display, {true, 1024, 768}, "graphics.height = \"\""},
        {"[graphics]\nfullscreen=maybe\n", display, {true, 1024, 768}, "graphics.fullscreen = \"maybe\""},
        {"[graphics]\nfullscreen=0\n", display, {false, 1024, 768}, nullptr},
    };
    for (const auto& c : cases)
    {
        Log_capture log;
        Config_file settings;
        // Every case gets an unrelated sound key appended, which must come back unchanged after
        // the write below.
        settings.read_buffer(std::string(c.settings) + "[sound]\nvolume_music=-300\n");
        const Window_settings window = read_window_settings(settings, c.largest);
        EXPECT_EQ(window.fullscreen, c.expected.fullscreen) << c.settings;
        EXPECT_EQ(window.width, c.expected.width) << c.settings;
        EXPECT_EQ(window.height, c.expected.height) << c.settings;
        if (c.warning)
        {
            EXPECT_TRUE(log.contains(c.warning)) << c.settings << log.text();
            EXPECT_TRUE(log.contains("<log:severity>WARN</log:severity>")) << log.text();
        }
        // Replaced values are reported at WARN severity only.
        EXPECT_FALSE(log.contains("CRITICAL")) << "nothing is refused\n" << log.text();

        // What is written later holds the defaults in place of the bad
        // values, and every other key as it was.
        Config_file written;
        written.read_buffer(settings.write_buffer());
        // The window's size is what gets written, so a refused width reads back as 1024.
        EXPECT_EQ(written.get_value_int("graphics.width"), window.width) << c.settings;
        EXPECT_EQ(written.get_value_int("graphics.height"), window.height) << c.settings;
        EXPECT_EQ(written.get_value("sound.volume_music"), "-300") << c.settings;
    }
}
