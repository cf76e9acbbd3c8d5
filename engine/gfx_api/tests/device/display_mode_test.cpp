/*
 * Checks choose_display_mode on a table of mode lists and requested sizes: an exact match wins,
 * otherwise the mode with the lowest score is expected, the earlier one on a tie, and an empty
 * list gives a 0 x 0 size.
 */
#include "device/display_mode.h"

#include <gtest/gtest.h>

TEST(Display_mode, takes_an_exact_match_else_the_lowest_score)
{
    struct Case
    {
        std::vector<Display_size> modes;
        int width, height;
        int expected_width, expected_height;
    };
    const Case cases[] = {
        {{{800, 600}, {1024, 768}}, 1000, 700, 1024, 768},
        {{{1024, 768}, {800, 600}}, 800, 600, 800, 600},
        {{{1280, 720}, {640, 480}}, 700, 500, 640, 480},
        // Equal scores: the first mode listed stays.
        {{{1100, 800}, {900, 800}}, 1000, 800, 1100, 800},
        {{}, 1024, 768, 0, 0},
    };
    for (const Case& c : cases)
    {
        const Display_size chosen = choose_display_mode(c.modes, c.width, c.height);
        EXPECT_EQ(chosen.width, c.expected_width) << c.width << "x" << c.height;
        EXPECT_EQ(chosen.height, c.expected_height) << c.width << "x" << c.height;
    }
}
