/*
 * Picks a full-screen mode, weighting each axis's miss by the other requested extent. For
 * 1024x768, 1280x720 scores 768*256 + 1024*48 = 245760 and beats 800x600, which scores 344064.
 */
#include "device/display_mode.h"

#include <cstdint>
#include <cstdlib>

Display_size choose_display_mode(const std::vector<Display_size>& modes, int width, int height)
{
    Display_size best;
    int64_t best_score = 0;
    for (const Display_size& mode : modes)
    {
        if (mode.width == width && mode.height == height)
            return mode;
        const int64_t score = int64_t(height) * std::llabs(int64_t(mode.width) - width) +
                              int64_t(width) * std::llabs(int64_t(mode.height) - height);
        if (best.width == 0 || score < best_score)
        {
            best = mode;
            best_score = score;
        }
    }
    return best;
}
