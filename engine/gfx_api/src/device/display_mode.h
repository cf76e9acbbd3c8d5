#pragma once

#include <vector>

struct Display_size
{
    int width = 0;
    int height = 0;
};

// The full-screen mode for a requested size: a mode of exactly that size if
// the list has one, otherwise the one with the smallest
// height * |w - width| + width * |h - height|, the first of equal scores
// winning. {0, 0} when the list is empty.
Display_size choose_display_mode(const std::vector<Display_size>& modes, int width, int height);
