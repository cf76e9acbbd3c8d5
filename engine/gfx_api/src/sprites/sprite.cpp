/*
 * Builds a sprite from a resource name split at its last dot. Only ".sprite" resources are read
 * here: first the manifest, then the texture data, which is committed to tiles at once unless the
 * commit is deferred. The picture is cut into square tiles of k_tile_size texels. Each tile has a
 * colour texture, and z-buffered kinds also have a depth texture with the same index. Drawing and
 * the cover test walk the visible tiles through one grid walk. Hit tests and depth queries map a
 * scenery point to a tile and a texel and read that texel under a lock. Any failed load step
 * invalidates the sprite, which then draws nothing and hits nothing.
 */
#include "sprites/sprite.h"

#include "config/config_file.h"
#include "core/assertion.h"
#include "core/log.h"
#include "render/adventure_render.h"
#include "resource.h"
#include "sprites/sprite_layout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

int tiles_across(int width)
{
    // Rounded-up division: a width one texel past a whole tile needs one more tile, so a width of
    // k_tile_size + 1 gives 2.
    return (width + Sprite::k_tile_size - 1) / Sprite::k_tile_size;
}

// Restores a texture's lock on every way out.
class Tile_lock
{
public:
    // The lock is taken on construction; the destructor unlocks only if the lock yielded data, so
    // a failed lock is never released.
    explicit Tile_lock(Texture* texture) : m_texture(texture), m_lock(texture->lock(true)) {}
    ~Tile_lock()
    {
        if (m_lock.data)
            m_texture->unlock();
    }
    const unsigned char* data() const { return static_cast<const unsigned char*>(m_lock.data); }
    int pitch() const { return m_lock.scanline_width; }

private:
    Texture* m_texture;
    Lock_pointer m_lock;
};

} // namespace

Sprite::Sprite(const std::string& resource_name, const std::string& id, bool defer_commit) : m_id(id)
{
    // Split at the last dot: "hall.day.sprite" yields "hall.day" and ".sprite".
    const size_t pos = resource_name.rfind('.');
    if (!DATA_CHECK(pos != std::string::npos))
    {
        m_valid = false;
        m_resource_name = resource_name;
        return;
    }
    m_resource_name = resource_name.substr(0, pos);
    m_resource_name_extension = resource_name.substr(pos);
    // Any other extension is not read here: no manifest, no texture data and no commit.
    if (m_resource_name_extension != ".sprite")
        return;
    if (!read_manifest() || !load_texture_data())
    {
        invalidate();
        return;
    }
    // With a deferred commit the texture data stays loaded until commit_texture_data is called.
    if (!defer_commit)
        commit_texture_data();
}

Sprite::~Sprite() = default;

void Sprite::invalidate()
{
    LOG_WARN("sprite", "sprite \"%s\" (%s%s) is left out", m_id.c_str(), m_resource_name.c_str(),
             m_resource_name_extension.c_str());
    m_valid = false;
    // Dropping the data and setting the tile count to zero makes render, contains and the tile
    // getters treat the sprite as empty.
    m_texture_data.clear();
    m_zbuffer_data.clear();
    release_tiles();
    m_tiles = 0;
}

bool Sprite::read_manifest()
{
    // The tile size and the enabled flag start from their defaults on each read, so a reset does
    // not keep a value that was dropped from the manifest.
    m_tile_width = m_tile_height = k_tile_size;
    m_enabled = true;
    Config_file manifesto;
    if (!manifesto.read_resource(m_resource_name + m_resource_name_extension))
        return false;
    Sprite_manifest manifest;
    // The manifest reader starts from the current depth.
    manifest.z_value = m_z_value;
    const bool read = read_sprite_manifest(manifesto, m_id, manifest);
    // The enabled flag is applied even when the manifest fails its checks.
    if (manifest.has_enabled)
        m_enabled = manifest.enabled;
    if (!read)
    {
        // On failure the kind becomes UNKNOWN only if the manifest reported UNKNOWN. Otherwise the
        // kind and geometry from the last good read stay.
        if (manifest.type == UNKNOWN)
            m_type = UNKNOWN;
        return false;
    }
    m_type = manifest.type;
    m_width = manifest.width;
    m_height = manifest.height;
    m_offset_x = manifest.offset_x;
    m_offset_y = manifest.offset_y;
    m_z_value = manifest.z_value;
    return true;
}

bool Sprite::reset(bool reload_textures)
{
    if (!DATA_CHECK(m_resource_name_extension == ".sprite"))
        return false;
    if (!read_manifest())
    {
        invalidate();
        return false;
    }
    // Without a reload the manifest may have changed the size or kind while the tiles stay as they
    // were.
    if (!reload_textures)
        return true;
    if (!load_texture_data())
    {
        invalidate();
        return false;
    }
    // The flag is set again here because an earlier invalidate may have cleared it. The function
    // returns m_valid as it stands after the commit, not a fixed true.
    m_valid = true;
    commit_texture_data();
    return m_valid;
}

void Sprite::set_position(int x, int y)
{
    // Both offsets must pass is_sprite_offset; otherwise the place is left as it was.
    if (!DATA_CHECK(is_sprite_offset(x) && is_sprite_offset(y)))
        return;
    m_offset_x = x;
    m_offset_y = y;
}

template <typename Draw>
int Sprite::for_each_visible_tile(int x, int y, int clip_width, int clip_height, bool fit, Draw draw)
{
    Tile_grid grid;
    grid.type = m_type;
    grid.width = m_width;
    grid.height = m_height;
    grid.texture_width = m_texture_width;
    grid.texture_height = m_texture_height;
    grid.tiles = m_tiles;
    grid.offset_x = m_offset_x;
    grid.offset_y = m_offset_y;
    // A reduced copy of an alpha kind cannot be stretched: its texels would
    // no longer match its depth and hit tests.
    const bool stretched_background = fit && is_background(m_type);
    // A texture smaller than the picture is a reduced copy. Unless it is a stretched background,
    // an alpha kind's reduced copy is logged and draws 0 tiles, while solid kinds go on to the
    // grid walk.
    if (!stretched_background && (m_texture_width < m_width || m_texture_height < m_height) && m_tiles > 0 &&
        !DATA_CHECK(!sprite_type_has_alpha(m_type)))
        return 0;
    return ::for_each_visible_tile(grid, x, y, clip_width, clip_height, fit, draw);
}

int Sprite::render(int x, int y, int clip_width, int clip_height, bool fit)
{
    if (!m_enabled || !Adventure_render::has_instance())
        return 0;
    Adventure_render* renderer = Adventure_render::get_instance();
    const bool alpha = sprite_type_has_alpha(m_type);
    // Each visible tile is drawn with texture coordinates from 0,0 to the u2,v2 the grid walk
    // gives. Alpha kinds are blended; the other kinds are drawn solid.
    return for_each_visible_tile(x, y, clip_width, clip_height, fit,
                                 [&](int n, int x1, int y1, int x2, int y2, float u2, float v2) {
                                     Texture* tile = m_texture_tiles[n].get();
                                     if (alpha)
                                         renderer->render_alpha(tile, x1, y1, x2, y2, 0, 0, u2, v2);
                                     else
                                         renderer->render_solid(tile, x1, y1, x2, y2, 0, 0, u2, v2);
                                 });
}

int Sprite::render_z_buffer(int x, int y, int clip_width, int clip_height, bool fit)
{
    if (!m_enabled || sprite_type_has_no_z(m_type) || !Adventure_render::has_instance())
        return 0;
    // Z-buffered kinds index their depth tiles by colour tile number. If the depth list has any
    // other length, nothing is drawn, so no index runs past its end.
    if ((m_type == BACKGROUND_WITH_Z_BUFFER || sprite_type_has_z_buffer(m_type)) &&
        m_z_buffer_tiles.size() != static_cast<size_t>(m_tiles))
        return 0;
    Adventure_render* renderer = Adventure_render::get_instance();
    return for_each_visible_tile(x, y, clip_width, clip_height, fit,
                                 [&](int n, int x1, int y1, int x2, int y2, float u2, float v2) {
                                     // Z-buffered kinds copy their depth tile, and constant-depth
                                     // kinds fill the tile's rectangle with m_z_value. Alpha kinds
                                     // use the colour tile's alpha as a mask for the depth they
                                     // write. Any other kind writes nothing.
                                     switch (m_type)
                                     {
                                     case BACKGROUND_WITH_Z_BUFFER:
                                     case SPRITE_WITH_Z_BUFFER:
                                         renderer->render_solid(m_z_buffer_tiles[n].get(), x1, y1, x2, y2, 0, 0, u2,
                                                                v2);
                                         break;
                                     case BACKGROUND_WITHOUT_Z:
                                     case SPRITE_WITH_Z_VALUE:
                                         renderer->z_fill(m_z_value, x1, y1, x2, y2);
                                         break;
                                     case ALPHA_SPRITE_WITH_Z_BUFFER:
                                         renderer->render_w_external_alpha(m_z_buffer_tiles[n].get(),
                                                                           m_texture_tiles[n].get(), x1, y1, x2, y2,
                                                                           0, 0, u2, v2);
                                         break;
                                     case ALPHA_SPRITE_WITH_Z_VALUE:
                                         renderer->z_fill_w_external_alpha(m_z_value, m_texture_tiles[n].get(), x1,
                                                                           y1, x2, y2, 0, 0, u2, v2);
                                         break;
                                     default:
                                         break;
                                     }
                                 });
}

bool Sprite::covers_clip(int x, int y, int clip_width, int clip_height, bool fit, bool depth)
{
    if (!m_enabled || !is_background(m_type) || m_tiles == 0)
        return false;
    // Asked about depth, a z-buffered background without a depth tile for each colour tile would
    // draw no depth, so it covers nothing.
    if (depth && m_type == BACKGROUND_WITH_Z_BUFFER && m_z_buffer_tiles.size() != static_cast<size_t>(m_tiles))
        return false;
    // The visible tiles abut in a grid of whole rows and columns, so their
    // bounding box is what they paint.
    int left = clip_width, top = clip_height, right = 0, bottom = 0;
    // The box starts inverted, so with no visible tile it fails the test for any non-empty clip.
    // Example: a 1600 by 1200 clip is covered by tiles spanning -8,-8 to 1608,1208.
    for_each_visible_tile(x, y, clip_width, clip_height, fit, [&](int, int x1, int y1, int x2, int y2, float, float) {
        left = std::min(left, x1);
        top = std::min(top, y1);
        right = std::max(right, x2);
        bottom = std::max(bottom, y2);
    });
    return left <= 0 && top <= 0 && right >= clip_width && bottom >= clip_height;
}

bool Sprite::locate_texel(int x, int y, int& tile, int& tx, int& ty) const
{
    int lx = x - m_offset_x;
    int ly = y - m_offset_y;
    int picture_width = m_width;
    // A reduced copy holds the point's texel where the stretched drawing
    // puts it.
    if (m_texture_width > 0 && m_texture_height > 0 &&
        (m_texture_width < m_width || m_texture_height < m_height))
    {
        // The 64-bit product cannot overflow before the division. Example: with a picture 1000
        // wide and a texture 500 wide, local x 301 maps to texel 150.
        lx = static_cast<int>(static_cast<int64_t>(lx) * m_texture_width / m_width);
        ly = static_cast<int>(static_cast<int64_t>(ly) * m_texture_height / m_height);
        picture_width = m_texture_width;
    }
    // Tiles are numbered row by row across the stored picture's width. With 3 tiles across, the
    // tile in column 1 of row 2 is tile 7.
    tile = lx / k_tile_size + (ly / k_tile_size) * tiles_across(picture_width);
    tx = lx % k_tile_size;
    ty = ly % k_tile_size;
    // A tile number past the last tile is logged and refused.
    return DATA_CHECK(tile < m_tiles);
}

Texture* Sprite::get_texture_tile(int tile_number) const
{
    // A number past the last tile is logged; a negative number is refused without a log.
    if (!DATA_CHECK(tile_number < m_tiles) || tile_number < 0)
        return nullptr;
    return m_texture_tiles[tile_number].get();
}

Texture* Sprite::get_z_buffer_tile(int tile_number) const
{
    if (!DATA_CHECK(tile_number < m_tiles) || tile_number < 0)
        return nullptr;
    if (!DATA_CHECK((int)m_z_buffer_tiles.size() > tile_number))
        return nullptr;
    return m_z_buffer_tiles[tile_number].get();
}

float Sprite::get_alpha(int x, int y)
{
    int n, tx, ty;
    if (!locate_texel(x, y, n, tx, ty))
        return 0.0f;
    Texture* tile = get_texture_tile(n);
    if (!tile)
        return 0.0f;
    const Texture_format format = tile->get_format();
    if (format != TF_A8R8G8B8 && format != TF_DXT1)
    {
        DATA_CHECK(false);
        return 0.0f;
    }
    Tile_lock lock(tile);
    if (!DATA_CHECK(lock.data()))
        return 0.0f;
    if (format == TF_A8R8G8B8)
        return lock.data()[ty * lock.pitch() + tx * 4 + 3] * 0.003921569f;
    // DXT1 stores 4 by 4 texels in 8-byte blocks, and the pitch counts one row of blocks.
    const unsigned char* block = lock.data() + (ty / 4) * lock.pitch() + (tx / 4) * 8;
    const uint16_t c0 = static_cast<uint16_t>(block[0] | block[1] << 8);
    const uint16_t c1 = static_cast<uint16_t>(block[2] | block[3] << 8);
    // When the first colour is greater, the block is in four-colour mode, which has no transparent
    // texels.
    if (c0 > c1)
        return 1.0f;
    // Two bits per texel and one byte per row. In three-colour mode index 3 is the transparent
    // one.
    const int index = (block[4 + ty % 4] >> (2 * (tx % 4))) & 3;
    return index == 3 ? 0.0f : 1.0f;
}

bool Sprite::contains(int x, int y)
{
    // The rectangle test comes first and uses the full picture size, even for a reduced copy.
    if (x < m_offset_x || x >= m_offset_x + m_width || y < m_offset_y || y >= m_offset_y + m_height)
        return false;
    if (!m_enabled || m_tiles == 0)
        return false;
    // Solid kinds and ALPHA_SPRITE_WITHOUT_Z hit anywhere in their rectangle. The other alpha
    // kinds hit only where the texel's alpha is not zero.
    if (!sprite_type_has_alpha(m_type) || m_type == ALPHA_SPRITE_WITHOUT_Z)
        return true;
    return get_alpha(x, y) != 0.0f;
}

float Sprite::get_z_value(int x, int y)
{
    if (!contains(x, y))
        return 0.0f;
    if (!DATA_CHECK(has_z()))
        return 0.0f;
    // Constant-depth kinds answer with m_z_value and read no texture.
    if (m_type == BACKGROUND_WITHOUT_Z || sprite_type_has_z_value(m_type))
        return m_z_value;
    int n, tx, ty;
    if (!locate_texel(x, y, n, tx, ty))
        return 0.0f;
    Texture* texture = get_z_buffer_tile(n);
    if (!texture || !DATA_CHECK(texture->get_format() == TF_R5G6B5))
        return 0.0f;
    Tile_lock lock(texture);
    if (!DATA_CHECK(lock.data()))
        return 0.0f;
    uint16_t word;
    // memcpy reads the two bytes without needing an aligned 16-bit access.
    std::memcpy(&word, lock.data() + ty * lock.pitch() + tx * 2, sizeof word);
    // Scaled by about 1/65535, so the word maps onto 0 to 1: 65535 gives 1.0 and 32768 gives about
    // 0.5.
    return static_cast<float>(word * 1.5259022e-05);
}
