#pragma once

#include "device/texture.h"
#include "pictures/dds_image.h"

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

// The texel layout of a format, for the row arithmetic of the DDS codec.
Pixel_format texel_layout(Texture_format format);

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
