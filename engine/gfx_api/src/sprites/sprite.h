#pragma once

#include "device/texture.h"
#include "pictures/sprite_type.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Resource;

// One pre-rendered picture of an adventure scene: the background, or an
// object painted in front of or behind the characters. Its colour (and, by
// kind, depth) pictures come from DDS files named after the manifest
// ("NAME.sprite" -> "NAME.dds", "NAME_z.dds") and are cut into 256 x 256
// tiles, uploaded straight from the file's blocks. Positions are scenery
// pixels.
//
// A sprite whose manifest or pictures fail their checks is logged and stays
// empty (`is_valid` false): it draws nothing and is never hit, and the scene
// loader leaves it out.
//
// Reading (constructor with deferred commit, `reset`) touches only the
// resource registry and memory, so it may run on the load worker; committing,
// drawing and the queries that read texels run on the render context's
// thread.
class Sprite : public Sprite_types
{
public:
    static constexpr int k_tile_size = 256;

    // `resource_name` must contain a dot. A ".sprite" name is read at once
    // (manifest and pictures) and committed unless `defer_commit`; with
    // another extension only the names are kept, for derived kinds.
    Sprite(const std::string& resource_name, const std::string& id, bool defer_commit = false);
    virtual ~Sprite();

    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    virtual int get_width() const { return m_width; }
    virtual int get_height() const { return m_height; }
    // Draws the tiles that reach into the clip rectangle (0, 0)-(clip_width,
    // clip_height) with the sprite's upper-left corner at (x, y) plus its
    // offset; with `fit`, a background is stretched over the clip rectangle.
    // Returns the number of tiles drawn.
    virtual int render(int x, int y, int clip_width, int clip_height, bool fit);
    // The same geometry, writing depth into the depth image.
    virtual int render_z_buffer(int x, int y, int clip_width, int clip_height, bool fit);
    // Whether `render` (or, with `depth`, `render_z_buffer`) at these
    // arguments writes every pixel of the clip rectangle opaquely, so that
    // whatever the target held before is overwritten: an enabled background
    // whose tiles reach over the whole rectangle.
    virtual bool covers_clip(int x, int y, int clip_width, int clip_height, bool fit, bool depth);
    // Depth (0 near, 1 far) at a scenery point; 0 where the sprite is not hit.
    virtual float get_z_value(int x, int y);
    virtual bool contains(int x, int y);
    virtual bool has_z() const { return !sprite_type_has_no_z(m_type); }
    // Refused (logged) for an offset beyond +-2^20 (see sprite_layout.h).
    virtual void set_position(int x, int y);
    virtual float get_x() const { return static_cast<float>(m_offset_x); }
    virtual float get_y() const { return static_cast<float>(m_offset_y); }
    // Reads the manifest again; with `reload_textures` the pictures too, and
    // commits them. Refused (logged, false) for other than ".sprite" names.
    virtual bool reset(bool reload_textures = false);
    // Turns the pictures read into tiles.
    virtual void commit_texture_data();

    Sprite_type get_type() const { return m_type; }
    const std::string& get_id() const { return m_id; }
    void enable() { m_enabled = true; }
    void disable() { m_enabled = false; }
    bool is_enabled() const { return m_enabled; }
    bool is_valid() const { return m_valid; }
    int get_tile_count() const { return m_tiles; }
    // The depth of the kinds drawn at one depth (the far end for a
    // background without depth picture).
    float get_constant_z() const { return m_z_value; }
    int get_texture_width() const { return m_texture_width; }
    int get_texture_height() const { return m_texture_height; }
    const std::string& get_resource_name() const { return m_resource_name; }
    // Changes whenever the sprite's tiles change, so that a cached drawing
    // of the scenery knows to draw again.
    virtual unsigned get_picture_version() const { return m_picture_version; }

    // Null (logged) for a tile number the sprite lacks.
    Texture* get_texture_tile(int tile_number) const;
    Texture* get_z_buffer_tile(int tile_number) const;

protected:
    // A picture read from a DDS resource, cut into the texels of its tiles
    // (rows of a whole tile, row by row of tiles) but not yet made into
    // textures. Cutting where the picture is read puts the copying (and the
    // first touch of the memory) on the load worker for preloaded scenes,
    // so that committing at the switch only hands the bytes over.
    struct Pending_picture
    {
        std::unique_ptr<Resource> resource;
        const unsigned char* data = nullptr; // the first texel
        int width = 0;
        int height = 0;
        Texture_format format = TF_X8R8G8B8;
        std::vector<std::vector<uint8_t>> tiles;

        void clear();
    };

    bool read_manifest();
    bool load_texture_data();
    // False (logged) for a missing resource, a malformed header, an
    // unsupported format or fewer bytes than the header asks for.
    static bool load_dds_data(const std::string& resource_name, Pending_picture& picture);
    static void cut_tiles(Pending_picture& picture);
    bool create_tiles(Pending_picture& picture, std::vector<std::unique_ptr<Texture>>& tiles);
    void release_tiles();
    // Alpha (0..1) of the colour texel at a scenery point inside the sprite.
    float get_alpha(int x, int y);
    // Refuses the sprite: logged, empty, and left out by the scene loader.
    void invalidate();

    bool m_enabled = true;
    std::string m_resource_name;
    std::string m_resource_name_extension;
    int m_tiles = 0;
    Sprite_type m_type = UNKNOWN;
    std::string m_id;
    float m_z_value = 0.0f;
    std::vector<std::unique_ptr<Texture>> m_texture_tiles;
    int m_texture_width = 0;
    int m_texture_height = 0;
    int m_width = 0;
    int m_height = 0;
    int m_tile_width = k_tile_size;
    int m_tile_height = k_tile_size;
    int m_offset_x = 0;
    int m_offset_y = 0;
    std::vector<std::unique_ptr<Texture>> m_z_buffer_tiles;
    Pending_picture m_texture_data;
    Pending_picture m_zbuffer_data;
    bool m_valid = true;
    unsigned m_picture_version = 0;

private:
    // The tile layout shared by render and render_z_buffer; calls `draw` for
    // each tile inside the clip rectangle with its number and rectangle.
    template <typename Draw>
    int for_each_visible_tile(int x, int y, int clip_width, int clip_height, bool fit, Draw draw);
    // The tile number and texel of a point inside the sprite; false when the
    // tile does not exist.
    bool locate_texel(int x, int y, int& tile, int& tx, int& ty) const;
    // Whether the picture read matches the manifest: not larger than the
    // sprite, a reduced copy only for kinds without alpha, and a depth
    // picture of the colour picture's size.
    bool check_picture_sizes();
};
