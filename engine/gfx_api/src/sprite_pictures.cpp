// Reading a sprite's DDS pictures and cutting them into tiles.

#include "sprite.h"

#include "assertion.h"
#include "game_hub.h"
#include "log.h"
#include "render_context.h"
#include "resource.h"
#include "resources.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr size_t k_header_size = 128; // magic and surface description
constexpr uint32_t k_alpha_pixels = 0x1;
constexpr uint32_t k_fourcc = 0x4;
constexpr uint32_t k_rgb = 0x40;

uint32_t read_u32(const unsigned char* data, size_t offset)
{
    return static_cast<uint32_t>(data[offset]) | static_cast<uint32_t>(data[offset + 1]) << 8 |
           static_cast<uint32_t>(data[offset + 2]) << 16 | static_cast<uint32_t>(data[offset + 3]) << 24;
}

// Four characters packed the way the file stores a format code, for comparison with the header
// field.
uint32_t fourcc(const char* code)
{
    return read_u32(reinterpret_cast<const unsigned char*>(code), 0);
}

// How a format stores its texels: units of `unit` x `unit` pixels (4 x 4
// blocks for DXT) of `unit_bytes` bytes each.
struct Texel_layout
{
    int unit;
    int unit_bytes;

    size_t row_bytes(int width) const { return static_cast<size_t>((width + unit - 1) / unit) * unit_bytes; }
    size_t rows(int height) const { return static_cast<size_t>((height + unit - 1) / unit); }
};

// Bytes per unit: R5G6B5 has 2 per pixel, DXT1 8 and DXT5 16 per 4 x 4 block, and every other
// format 4 per pixel.
Texel_layout layout_of(Texture_format format)
{
    switch (format)
    {
    case TF_R5G6B5:
        return {1, 2};
    case TF_DXT1:
        return {4, 8};
    case TF_DXT5:
        return {4, 16};
    default:
        return {1, 4};
    }
}

} // namespace

// Releasing the resource frees the bytes that data pointed into, so the pointer is reset along
// with it.
void Sprite::Pending_picture::clear()
{
    resource.reset();
    data = nullptr;
    width = height = 0;
}

void Sprite::release_tiles()
{
    // Bumping the version tells anything that compares it that the tiles it saw are gone.
    ++m_picture_version;
    m_texture_tiles.clear();
    m_z_buffer_tiles.clear();
    m_texture_width = 0;
    m_texture_height = 0;
}

// Reads the pictures into pending memory only; commit_texture_data makes the tiles later. Earlier
// tiles and pending pictures are dropped first, so a failed load leaves the sprite with none.
bool Sprite::load_texture_data()
{
    release_tiles();
    m_tiles = 0;
    m_texture_data.clear();
    m_zbuffer_data.clear();
    switch (m_type)
    {
    case BACKGROUND_WITH_Z_BUFFER:
    case SPRITE_WITH_Z_BUFFER:
    case ALPHA_SPRITE_WITH_Z_BUFFER:
        // Depth types need both resource_name.dds and resource_name_z.dds; if either fails, the
        // call answers false.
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
        // Types not listed here are refused.
        return DATA_CHECK(false);
    }
    return check_picture_sizes();
}

bool Sprite::check_picture_sizes()
{
    const Pending_picture& colour = m_texture_data;
    // A picture larger than the manifest's size is refused. A smaller one passes only for types
    // without alpha, as the DATA_CHECK below demands.
    if (colour.width > m_width || colour.height > m_height)
    {
        REFUSE("sprite", "sprite \"%s\": picture %s.dds is %d x %d, larger than the manifest's %d x %d",
               m_id.c_str(), m_resource_name.c_str(), colour.width, colour.height, m_width, m_height);
        return false;
    }
    if ((colour.width < m_width || colour.height < m_height) && !DATA_CHECK(!sprite_type_has_alpha(m_type)))
        return false;
    // A loaded depth picture must have exactly the colour picture's size, so that both cut into
    // the same tiles.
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
    // A missing registry or resource answers false without a log of its own here.
    std::unique_ptr<Resource> resource = resources ? resources->get_resource(resource_name) : nullptr;
    if (!resource)
        return false;
    const auto* data = static_cast<const unsigned char*>(resource->get_data(true));
    const size_t size = static_cast<size_t>(resource->get_size());
    // The header fields read below: the description size at 4, the height at 12, the width at 16,
    // the pixel-format flags at 80, the format code at 84, the bit count at 88 and the channel
    // masks at 92 to 104.
    if (!data || size < k_header_size)
    {
        REFUSE("sprite", "%s is too short for a DDS file", resource_name.c_str());
        return false;
    }
    if (!DATA_CHECK(read_u32(data, 4) == 124))
        return false;
    const uint32_t height = read_u32(data, 12);
    const uint32_t width = read_u32(data, 16);
    const uint32_t flags = read_u32(data, 80);
    const uint32_t code = read_u32(data, 84);
    const uint32_t bits = read_u32(data, 88);
    const uint32_t red = read_u32(data, 92), green = read_u32(data, 96), blue = read_u32(data, 100);
    const uint32_t alpha = read_u32(data, 104);

    Texture_format format;
    if ((flags & k_rgb) && (flags & k_alpha_pixels) && bits == 32 && red == 0x00FF0000 && green == 0x0000FF00 &&
        blue == 0x000000FF && alpha == 0xFF000000)
        format = TF_A8R8G8B8;
    else if ((flags & k_rgb) && bits == 32 && red == 0x00FF0000 && green == 0x0000FF00 && blue == 0x000000FF)
        format = TF_X8R8G8B8;
    else if ((flags & k_rgb) && bits == 16 && red == 0xF800 && green == 0x07E0 && blue == 0x001F)
        format = TF_R5G6B5;
    else if ((flags & k_fourcc) && code == fourcc("DXT1"))
        format = TF_DXT1;
    else if ((flags & k_fourcc) && code == fourcc("DXT5"))
        format = TF_DXT5;
    else if (code == fourcc("DXT2") || code == fourcc("DXT3") || code == fourcc("DXT4"))
        return DATA_CHECK(false);
    else
    {
        REFUSE("assert", "Assertion failed! (%s).", "\"invalid dds format\"");
        return false;
    }

    // Limiting each side to 32768 keeps the later casts to int exact.
    if (width == 0 || height == 0 || width > 32768 || height > 32768)
    {
        REFUSE("sprite", "%s: size %u x %u is out of range", resource_name.c_str(), width, height);
        return false;
    }
    const Texel_layout layout = layout_of(format);
    const size_t needed = layout.row_bytes(static_cast<int>(width)) * layout.rows(static_cast<int>(height));
    if (size - k_header_size < needed)
    {
        REFUSE("sprite", "%s holds %zu bytes of texels, its header asks for %zu", resource_name.c_str(),
               size - k_header_size, needed);
        return false;
    }
    // The resource is kept in the picture because data points into its bytes; on any earlier
    // return it is destroyed along with the local pointer.
    picture.resource = std::move(resource);
    picture.data = data + k_header_size;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.format = format;
    return true;
}

bool Sprite::create_tiles(const Pending_picture& picture, std::vector<std::unique_ptr<Texture>>& tiles)
{
    // Without a hub or a render context, nothing is made and the call answers false.
    Game_hub* hub = Game_hub::is_initialized() ? Game_hub::get_instance() : nullptr;
    Render_context* context = hub ? hub->get_render_context() : nullptr;
    if (!context)
        return false;
    const Texel_layout layout = layout_of(picture.format);
    const size_t source_pitch = layout.row_bytes(picture.width);
    const size_t tile_row_bytes = layout.row_bytes(k_tile_size);

    // The recorded texture size is the picture's, not the total size of the tiles.
    m_texture_width = picture.width;
    m_texture_height = picture.height;
    // Tiles go row by row from the top. A 600 x 300 picture gives 3 columns times 2 rows, 6 tiles,
    // in the order (0,0), (256,0), (512,0), (0,256) and so on.
    for (int tile_y = 0; tile_y < picture.height; tile_y += k_tile_size)
    {
        const int bottom = std::min(tile_y + k_tile_size, picture.height);
        for (int tile_x = 0; tile_x < picture.width; tile_x += k_tile_size)
        {
            const int right = std::min(tile_x + k_tile_size, picture.width);
            // Every tile is a full 256 x 256 texture. At the right and bottom edges only the part
            // inside the picture is written; the rest of the texture is left untouched.
            std::unique_ptr<Texture> tile(context->create_texture(k_tile_size, k_tile_size, picture.format, 0));
            if (!tile)
                return DATA_CHECK(tile);
            const Lock_pointer lock = tile->lock(false);
            if (!DATA_CHECK(lock.data))
                return false;
            const size_t bytes_to_copy = layout.row_bytes(right - tile_x);
            // The locked row must hold a whole tile row of the format, and the source row must
            // hold the part being copied.
            if (!DATA_CHECK(static_cast<size_t>(lock.scanline_width) >= tile_row_bytes) ||
                !DATA_CHECK(source_pitch >= bytes_to_copy))
            {
                tile->unlock();
                return false;
            }
            // Rows are pixel rows, or block rows for DXT. Tile positions are multiples of 256, so
            // they divide evenly by the block size.
            const size_t first_row = static_cast<size_t>(tile_y / layout.unit);
            const size_t end_row = layout.rows(bottom);
            const unsigned char* source =
                picture.data + first_row * source_pitch + static_cast<size_t>(tile_x / layout.unit) * layout.unit_bytes;
            auto* target = static_cast<unsigned char*>(lock.data);
            for (size_t row = first_row; row < end_row; ++row)
            {
                std::memcpy(target, source, bytes_to_copy);
                source += source_pitch;
                // Advances by the texture's own pitch, which can be wider than the bytes copied.
                target += lock.scanline_width;
            }
            tile->unlock();
            tiles.push_back(std::move(tile));
        }
    }
    return true;
}

void Sprite::commit_texture_data()
{
    if (m_texture_data.data)
    {
        const bool created = create_tiles(m_texture_data, m_texture_tiles);
        // The pending picture is released whether or not tiles were made.
        m_texture_data.clear();
        if (!created)
        {
            // Without colour tiles the depth picture has nothing to pair with, so it is dropped
            // and the sprite is invalidated.
            m_zbuffer_data.clear();
            invalidate();
            return;
        }
    }
    // When no colour picture was pending, the count is that of the tiles already there.
    m_tiles = static_cast<int>(m_texture_tiles.size());
    ++m_picture_version;
    if (m_zbuffer_data.data)
    {
        // create_tiles writes the depth picture's size over the texture size, so the colour
        // picture's size is put back afterwards.
        const int width = m_texture_width, height = m_texture_height;
        const bool created = create_tiles(m_zbuffer_data, m_z_buffer_tiles);
        m_zbuffer_data.clear();
        m_texture_width = width;
        m_texture_height = height;
        // Each colour tile needs a depth tile at the same position, so the two counts must agree.
        if (!created || !DATA_CHECK(m_tiles == (int)m_z_buffer_tiles.size()))
            invalidate();
    }
}
