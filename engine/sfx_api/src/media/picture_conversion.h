#pragma once

#include <cstdint>

// One plane of a decoded Y'CbCr picture.
struct Picture_plane
{
    const uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// Converts the picture area (x, y, width, height, in luma samples) of a
// Y'CbCr frame into 32-bit texels 0x00RRGGBB (bytes B, G, R, 0 in memory),
// with the integer form of ITU-R BT.601:
//   C = 298 (Y - 16)
//   R = clip((C + 409 (V - 128) + 128) >> 8)
//   G = clip((C - 100 (U - 128) - 208 (V - 128) + 128) >> 8)
//   B = clip((C + 516 (U - 128) + 128) >> 8)
// The chroma planes may be subsampled horizontally, vertically or not at all
// (4:2:0, 4:2:2, 4:4:4): a pixel takes the chroma sample of its block,
// counted from the frame's origin. Writes `columns` x `rows` texels, rows
// `target_pitch` bytes apart.
void convert_picture(const Picture_plane planes[3], int x, int y, int columns, int rows, uint8_t* target,
                     int target_pitch);
