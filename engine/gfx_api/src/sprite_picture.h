#pragma once

#include "texture.h"

#include <cstddef>
#include <string>

// The texels of a sprite's DDS picture, still in the file's bytes.
struct Sprite_picture
{
    const unsigned char* data = nullptr; // the first texel (row of blocks)
    int width = 0;
    int height = 0;
    Texture_format format = TF_X8R8G8B8;
};

// How a format stores its texels: units of `unit` x `unit` pixels (4 x 4
// blocks for DXT) of `unit_bytes` bytes each.
struct Texel_layout
{
    int unit;
    int unit_bytes;

    static Texel_layout of(Texture_format format);
    size_t row_bytes(int width) const { return static_cast<size_t>((width + unit - 1) / unit) * unit_bytes; }
    size_t rows(int height) const { return static_cast<size_t>((height + unit - 1) / unit); }
};

// Reads a sprite picture's DDS header (the magic is skipped unread) and
// checks that the texels it announces lie inside `size` bytes. False, with
// the failed check logged under the resource's name, for a short file, a
// description size other than 124, a format sprites cannot use, a side of 0
// or above 32768, or missing texels.
bool decode_sprite_dds(const void* data, size_t size, const std::string& name, Sprite_picture& picture);

// Copies the part of the picture that falls into the 256 x 256 tile whose
// upper-left pixel is (tile_x, tile_y) (multiples of 256 inside the
// picture) into `target`, rows `pitch` bytes apart, block rows for DXT.
// `pitch` must hold a tile row of the format.
void copy_tile(const Sprite_picture& picture, int tile_x, int tile_y, unsigned char* target, size_t pitch);
