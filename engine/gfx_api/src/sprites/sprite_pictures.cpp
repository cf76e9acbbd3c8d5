// Reading a sprite's DDS pictures and cutting them into tiles.

#include "sprites/sprite.h"

#include "core/assertion.h"
#include "core/log.h"
#include "device/render_context.h"
#include "hub/game_hub.h"
#include "resource.h"
#include "resources.h"
#include "sprites/sprite_picture.h"

// The resource is held only so that the bytes `data` points into stay available, so both are
// cleared together; the format is kept.
void Sprite::Pending_picture::clear()
{
    resource.reset();
    data = nullptr;
    width = height = 0;
    tiles.clear();
}

void Sprite::release_tiles()
{
    // Bumping the version tells a cached drawing of the scenery that these tiles are gone, even
    // before new ones are committed.
    ++m_picture_version;
    m_texture_tiles.clear();
    m_z_buffer_tiles.clear();
    m_texture_width = 0;
    m_texture_height = 0;
}

bool Sprite::load_texture_data()
{
    // Tiles from an earlier read are dropped first, so a read that fails leaves the sprite with no
    // tiles.
    release_tiles();
    m_tiles = 0;
    m_texture_data.clear();
    m_zbuffer_data.clear();
    switch (m_type)
    {
    case BACKGROUND_WITH_Z_BUFFER:
    case SPRITE_WITH_Z_BUFFER:
    case ALPHA_SPRITE_WITH_Z_BUFFER:
        // Kinds with a depth picture need both files, NAME.dds and NAME_z.dds; failing either one
        // refuses the read.
        if (!load_dds_data(m_resource_name + ".dds", m_texture_data) ||
            !load_dds_data(m_resource_name + "_z.dds", m_zbuffer_data))
            return false;
        break;
    case BACKGROUND_WITHOUT_Z:
    case ALPHA_SPRITE_WITH_Z_VALUE:
    case SPRITE_WITH_Z_VALUE:
    case ALPHA_SPRITE_WITHOUT_Z:
    case SPRITE_WITHOUT_Z:
        if (!load_dds_data(m_resource_name + ".dds", m_texture_data))
            return false;
        break;
    default:
        // UNKNOWN or any other kind has no pictures to read and fails the data check.
        return DATA_CHECK(false);
    }
    return check_picture_sizes();
}

bool Sprite::check_picture_sizes()
{
    // Compressed pictures are stored in whole 4 x 4 blocks: a picture may
    // exceed the sprite by the rest of its last block.
    auto block_size = [](int side) { return (side + 3) / 4 * 4; };
    const Pending_picture& colour = m_texture_data;
    // For example, a 302 x 150 sprite accepts a picture of up to 304 x 152, since each side is
    // rounded up to whole 4 x 4 blocks.
    if (colour.width > block_size(m_width) || colour.height > block_size(m_height))
    {
        REFUSE("sprite", "sprite \"%s\": picture %s.dds is %d x %d, larger than the manifest's %d x %d",
               m_id.c_str(), m_resource_name.c_str(), colour.width, colour.height, m_width, m_height);
        return false;
    }
    // A picture smaller than the sprite is a reduced copy that is stretched when drawn, and only
    // kinds without alpha may use one.
    if ((colour.width < m_width || colour.height < m_height) && !DATA_CHECK(!sprite_type_has_alpha(m_type)))
        return false;
    // The depth picture is compared only when one was read.
    if (m_zbuffer_data.data && (m_zbuffer_data.width != colour.width || m_zbuffer_data.height != colour.height))
    {
        REFUSE("sprite", "sprite \"%s\": depth picture %s_z.dds is %d x %d, the colour picture %d x %d",
               m_id.c_str(), m_resource_name.c_str(), m_zbuffer_data.width, m_zbuffer_data.height, colour.width,
               colour.height);
        return false;
    }
    return true;
}

bool Sprite::load_dds_data(const std::string& resource_name, Pending_picture& picture)
{
    picture.clear();
    Resources* resources = Resources::get_instance();
    // With no resource registry or no such resource, this returns false without a log line of its
    // own.
    std::unique_ptr<Resource> resource = resources ? resources->get_resource(resource_name) : nullptr;
    if (!resource)
        return false;
    Sprite_picture decoded;
    if (!decode_sprite_dds(resource->get_data(true), static_cast<size_t>(resource->get_size()), resource_name,
                           decoded))
        return false;
    // The resource is kept with the picture because `data` points into its bytes.
    picture.resource = std::move(resource);
    picture.data = decoded.data;
    picture.width = decoded.width;
    picture.height = decoded.height;
    picture.format = decoded.format;
    // Cutting happens as part of the read, on whichever thread does the reading.
    cut_tiles(picture);
    return true;
}

void Sprite::cut_tiles(Pending_picture& picture)
{
    const Sprite_picture source{picture.data, picture.width, picture.height, picture.format};
    const Pixel_format layout = texel_layout(picture.format);
    // Every tile buffer holds a full 256 x 256 tile of the format, whatever part the picture
    // covers. For example, a 600 x 300 picture makes 3 x 2 = 6 tiles, row by row.
    const size_t pitch = row_bytes(layout, k_tile_size);
    const size_t tile_bytes = pitch * row_count(layout, k_tile_size);
    for (int tile_y = 0; tile_y < picture.height; tile_y += k_tile_size)
        for (int tile_x = 0; tile_x < picture.width; tile_x += k_tile_size)
        {
            // Zeros where the picture ends inside the tile, as in a new texture.
            std::vector<uint8_t> texels(tile_bytes, 0);
            copy_tile(source, tile_x, tile_y, texels.data(), pitch);
            picture.tiles.push_back(std::move(texels));
        }
}

bool Sprite::create_tiles(Pending_picture& picture, std::vector<std::unique_ptr<Texture>>& tiles)
{
    // Without an initialised hub and render context, no texture can be made and the commit fails.
    Game_hub* hub = Game_hub::is_initialized() ? Game_hub::get_instance() : nullptr;
    Render_context* context = hub ? hub->get_render_context() : nullptr;
    if (!context)
        return false;
    // The picture's size is recorded before any tile is made, so it stays set even if a later tile
    // fails.
    m_texture_width = picture.width;
    m_texture_height = picture.height;
    for (std::vector<uint8_t>& texels : picture.tiles)
    {
        // Each texture is a full tile regardless of the picture's edge; the tile's texels are
        // handed over by move.
        std::unique_ptr<Texture> tile(context->create_texture(k_tile_size, k_tile_size, picture.format, 0));
        // Tiles already pushed stay in `tiles` when a later one fails; the caller then invalidates
        // the sprite.
        if (!DATA_CHECK(tile) || !DATA_CHECK(tile->set_texels(std::move(texels))))
            return false;
        tiles.push_back(std::move(tile));
    }
    return true;
}

void Sprite::commit_texture_data()
{
    // A sprite with nothing pending keeps its tiles and only has its count and version refreshed
    // below.
    if (m_texture_data.data)
    {
        const bool created = create_tiles(m_texture_data, m_texture_tiles);
        m_texture_data.clear();
        if (!created)
        {
            // The depth picture is dropped too, because a sprite without colour tiles is refused
            // as a whole.
            m_zbuffer_data.clear();
            invalidate();
            return;
        }
    }
    m_tiles = static_cast<int>(m_texture_tiles.size());
    ++m_picture_version;
    if (m_zbuffer_data.data)
    {
        // create_tiles overwrites the texture size with the depth picture's, so the colour
        // picture's size is saved here and put back.
        const int width = m_texture_width, height = m_texture_height;
        const bool created = create_tiles(m_zbuffer_data, m_z_buffer_tiles);
        m_zbuffer_data.clear();
        m_texture_width = width;
        m_texture_height = height;
        // Colour and depth tiles must pair one to one, because both are looked up by the same tile
        // number.
        if (!created || !DATA_CHECK(m_tiles == (int)m_z_buffer_tiles.size()))
            invalidate();
    }
}
