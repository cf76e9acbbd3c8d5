#pragma once

#include "pictures/sprite_type.h"

#include <algorithm>
#include <cstdint>
#include <string>

class Config_file;

// The bounds a sprite's manifest must keep: no arithmetic on a sprite's
// geometry may leave 32 bits, whatever a manifest says.
constexpr int k_largest_sprite_side = 16384;
constexpr int k_largest_sprite_offset = 1 << 20;

// What a ".sprite" manifest says, checked.
struct Sprite_manifest : Sprite_types
{
    Sprite_type type = UNKNOWN;
    bool has_enabled = false;
    bool enabled = true;
    int width = 0;
    int height = 0;
    int offset_x = 0;
    int offset_y = 0;
    float z_value = 0.0f;
};

// Reads the keys of the manifest (see Sprite); false, with the failed check
// logged, for a missing key, an unknown kind, a side outside
// 1..k_largest_sprite_side, an offset beyond +-k_largest_sprite_offset or a
// depth outside 0..1. `id` names the sprite in the log.
bool read_sprite_manifest(Config_file& manifest, const std::string& id, Sprite_manifest& sprite);

// Whether an offset (from a manifest or a script) keeps the geometry's
// arithmetic in range.
inline bool is_sprite_offset(int64_t offset)
{
    return offset >= -k_largest_sprite_offset && offset <= k_largest_sprite_offset;
}

// Where a sprite's tiles go. Tile n of `tiles` lies in column n mod R and
// row n div R, R tiles to a row of the picture.
struct Tile_grid : Sprite_types
{
    Sprite_type type = UNKNOWN;
    int width = 0;          // the sprite's size (manifest)
    int height = 0;
    int texture_width = 0;  // the picture's size; smaller for a reduced copy
    int texture_height = 0;
    int tiles = 0;
    int offset_x = 0;
    int offset_y = 0;
};

// Calls draw(n, x1, y1, x2, y2, u2, v2) for each tile of the grid that
// reaches into the clip rectangle (0, 0)-(clip_width, clip_height), with the
// sprite's corner at (x, y) plus its offset; with `fit` a background is
// stretched over the clip rectangle, and a reduced copy is always stretched
// to the sprite's size. Returns the number of tiles drawn. Clip sizes are
// taken as at most 2^22 and the arithmetic is done in 64 bits, so that every
// rectangle handed on fits 32 bits.
template <typename Draw>
int for_each_visible_tile(const Tile_grid& grid, int x, int y, int clip_width, int clip_height, bool fit, Draw draw)
{
    constexpr int tile_size = 256;
    constexpr int64_t largest_clip = int64_t(1) << 22;
    if (grid.width <= 0 || grid.height <= 0 || grid.tiles <= 0)
        return 0;
    const int64_t clip_w = std::min<int64_t>(clip_width, largest_clip);
    const int64_t clip_h = std::min<int64_t>(clip_height, largest_clip);
    int64_t row_length = (int64_t(grid.width) + tile_size - 1) / tile_size;
    double scale_x = 1.0, scale_y = 1.0;
    int64_t total_w = grid.width, total_h = grid.height;
    if (fit && Sprite_types::is_background(grid.type))
    {
        if (clip_w <= 0 || clip_h <= 0)
            return 0;
        scale_x = static_cast<double>(static_cast<float>(clip_w) / static_cast<float>(grid.width));
        scale_y = static_cast<double>(static_cast<float>(clip_h) / static_cast<float>(grid.height));
        total_w = row_length * static_cast<int64_t>(tile_size * scale_x);
        total_h = clip_h;
    }
    else if (grid.texture_width < grid.width || grid.texture_height < grid.height)
    {
        if (Sprite_types::sprite_type_has_alpha(grid.type) || grid.texture_width <= 0 || grid.texture_height <= 0)
            return 0;
        row_length = (int64_t(grid.texture_width) + tile_size - 1) / tile_size;
        scale_x = static_cast<double>(static_cast<float>(grid.width) / static_cast<float>(grid.texture_width));
        scale_y = static_cast<double>(static_cast<float>(grid.height) / static_cast<float>(grid.texture_height));
    }
    const int64_t tile_w = static_cast<int64_t>(tile_size * static_cast<float>(scale_x));
    const int64_t tile_h = static_cast<int64_t>(tile_size * static_cast<float>(scale_y));
    if (tile_w <= 0 || tile_h <= 0 || row_length <= 0)
        return 0;
    const int64_t last_w = total_w % tile_w ? total_w % tile_w : tile_w;
    const int64_t last_h = total_h % tile_h ? total_h % tile_h : tile_h;

    const int64_t left = int64_t(x) + grid.offset_x;
    int64_t cx = left;
    int64_t cy = int64_t(y) + grid.offset_y;
    int drawn = 0;
    for (int n = 0; n < grid.tiles; ++n)
    {
        const bool row_end = (n + 1) % row_length == 0;
        const int64_t w = row_end ? last_w : tile_w;
        const int64_t h = n >= grid.tiles - row_length ? last_h : tile_h;
        if (cx > -tile_w && cy > -tile_h && cx < clip_w && cy < clip_h)
        {
            ++drawn;
            draw(n, static_cast<int>(cx), static_cast<int>(cy), static_cast<int>(cx + w), static_cast<int>(cy + h),
                 static_cast<float>(w) / static_cast<float>(tile_w), static_cast<float>(h) / static_cast<float>(tile_h));
        }
        if (row_end)
        {
            cx = left;
            cy += tile_h;
        }
        else
            cx += tile_w;
    }
    return drawn;
}
