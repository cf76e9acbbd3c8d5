/*
 * Converts a region of a decoded Y'CbCr frame into 32-bit texels using lookup tables instead of
 * per-pixel multiplications. The tables are built once, on the first call, through a
 * function-local static. Each texel channel adds a luma term to one or two chroma terms, shifts
 * the sum right by eight and clips it to 0–255 through the clip table.
 */
#include "media/picture_conversion.h"

#include <cstring>

namespace {

// The products of the conversion for every sample value, and the clipping of
// every sum they can make; built once.
struct Conversion_tables
{
    // Holds 298 (Y - 16) plus the rounding term 128, so the chroma tables need no rounding of
    // their own.
    int luma[256];
    int red_v[256];
    int green_u[256];
    int green_v[256];
    int blue_u[256];
    // Indexed by (sum >> 8) + k_clip_offset.
    static constexpr int k_clip_offset = 512;
    // Shifted sums run from -277 (Y 0, U 0, blue) to 534 (Y 255, U 255, blue), so the indices
    // used, 235 to 1046, stay inside the 1280 entries.
    uint8_t clip[1280];

    Conversion_tables()
    {
        for (int value = 0; value < 256; ++value)
        {
            luma[value] = 298 * (value - 16) + 128;
            red_v[value] = 409 * (value - 128);
            green_u[value] = -100 * (value - 128);
            green_v[value] = -208 * (value - 128);
            blue_u[value] = 516 * (value - 128);
        }
        for (int i = 0; i < 1280; ++i)
        {
            const int value = i - k_clip_offset;
            clip[i] = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
        }
    }
};

const Conversion_tables& tables()
{
    static const Conversion_tables instance;
    return instance;
}

} // namespace

void convert_picture(const Picture_plane planes[3], int x, int y, int columns, int rows, uint8_t* target,
                     int target_pitch)
{
    const Conversion_tables& t = tables();
    // Points at the entry for 0, so clip can be indexed with a negative shifted sum.
    const uint8_t* clip = t.clip + Conversion_tables::k_clip_offset;
    // A chroma plane narrower or shorter than luma is taken as half size, so shifting a luma
    // coordinate right by one finds its chroma sample; luma column 5 reads chroma column 2.
    const int shift_x = planes[1].width < planes[0].width ? 1 : 0;
    const int shift_y = planes[1].height < planes[0].height ? 1 : 0;
    for (int row = 0; row < rows; ++row)
    {
        const int luma_row = y + row;
        const uint8_t* luma = planes[0].data + luma_row * planes[0].stride + x;
        const uint8_t* u = planes[1].data + (luma_row >> shift_y) * planes[1].stride;
        const uint8_t* v = planes[2].data + (luma_row >> shift_y) * planes[2].stride;
        uint8_t* texel = target + static_cast<long>(row) * target_pitch;
        for (int column = 0; column < columns; ++column, texel += 4)
        {
            // Uses the absolute column x + column, so chroma blocks are counted from the frame's
            // origin even when x is odd.
            const int chroma = (x + column) >> shift_x;
            const int c = t.luma[luma[column]];
            const int cu = u[chroma];
            const int cv = v[chroma];
            // Example: Y 235, U 128, V 128 gives c = 65390 and zero chroma terms, so every channel
            // is 65390 >> 8 = 255.
            texel[0] = clip[(c + t.blue_u[cu]) >> 8];
            texel[1] = clip[(c + t.green_u[cu] + t.green_v[cv]) >> 8];
            texel[2] = clip[(c + t.red_v[cv]) >> 8];
            texel[3] = 0;
        }
    }
}
