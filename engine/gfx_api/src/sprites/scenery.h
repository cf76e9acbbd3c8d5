#pragma once

#include "core/string_utils.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Adventure_scene;
class Sprite;

// The ordered sprites of one adventure scene: the first is the background,
// the others lie over it in list order. Draws colour and depth, tells which
// sprite lies under a scenery point and the depth there, and estimates the
// memory its sprites need. Entries the scene loader has not filled (or left
// out) are empty and skipped.
class Scenery
{
public:
    // `scene` may be null (no close-up mode then).
    explicit Scenery(Adventure_scene* scene);
    ~Scenery();

    Scenery(const Scenery&) = delete;
    Scenery& operator=(const Scenery&) = delete;

    // Adding and inserting hand the sprite over to the scenery.
    void add_sprite(Sprite* sprite);
    // Stores the sprite at the index, growing the list with empty entries.
    void add_sprite(int index, Sprite* sprite);
    // Inserts before the index; at or beyond the count appends; a negative
    // index counts from the end (clamped at 0).
    void insert_sprite(int index, Sprite* sprite);
    // Null for an index outside the list.
    Sprite* get_sprite_at_index(int index) const;
    int get_sprite_count() const { return static_cast<int>(m_sprites.size()); }
    // The first sprite with the id, or null.
    Sprite* get_sprite(const std::string& id) const;
    // Deletes the first sprite with the id; nothing when there is none.
    void remove_sprite(const std::string& id);
    void disable_sprite(const std::string& id);
    void enable_sprite(const std::string& id);
    // Exchanges the list positions (the drawing order) of the last sprites
    // bearing each id. Refused (logged, false) for equal or unknown ids.
    bool switch_sprites(const std::string& id1, const std::string& id2);
    Stringvec get_sprite_ids() const;
    // Those of the first sprite; 0 without one.
    int get_width() const;
    int get_height() const;

    // Draws every sprite with the scenery's upper-left corner at (x, y),
    // clipped to the doubled render target; returns the tile count of the
    // last sprite.
    int render(int x, int y);
    int render_z_buffer(int x, int y);
    // Whether the first sprite, drawn by `render` (or with `depth` by
    // `render_z_buffer`) at (x, y), overwrites the whole render target.
    bool covers_target(int x, int y, bool depth) const;
    // Depth and sprite id of the topmost sprite hit at a scenery point; 0 and
    // "" (logged) when none is.
    float get_z_value(int x, int y) const;
    const std::string& get_sprite_id(int x, int y) const;
    // A digest of everything that decides the scenery's picture at a given
    // offset: the sprites, their order, kinds, places, depths, whether they
    // are enabled and their tiles. Equal digests draw equal pictures.
    uint64_t get_picture_signature() const;
    // One sprite's part in the picture: what decides it (kind, place,
    // depth, enabled flag, tiles) as a digest, and where it lies in
    // scenery pixels (an animated sprite's shown frame; no extent for a
    // sprite that draws wherever it is asked to, such as a video).
    struct Sprite_picture_state
    {
        const Sprite* sprite = nullptr;
        uint64_t signature = 0;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;

        bool operator==(const Sprite_picture_state& o) const
        {
            return sprite == o.sprite && signature == o.signature && x == o.x && y == o.y && width == o.width &&
                   height == o.height;
        }
    };
    // The sprites' states in drawing order.
    std::vector<Sprite_picture_state> get_picture_states() const;
    // Bytes the sprites' pictures need, estimated from their sizes and kinds.
    int get_memory_demand() const;

private:
    void clip_size(int& width, int& height) const;
    bool fit() const;

    std::vector<std::unique_ptr<Sprite>> m_sprites;
    const std::string m_empty_id;
    Adventure_scene* m_scene;
};
