#pragma once

#include "maps/routing.h"

#include <vector>

class Area_map;

// The characters of a scene as routing sees them. The scene implements it
// over its character list.
class Routing_characters
{
public:
    // A character as routing sees it.
    struct Obstacle
    {
        // Identity only, never dereferenced: the walking model skips itself.
        const void* model;
        bool visible;
        // Whether the character keeps routing away (set_block_routing).
        bool blocks_routing;
        // Position on the ground plane (x and y of its placement).
        float x;
        float y;
    };

    virtual ~Routing_characters() = default;

    virtual int get_character_count() const = 0;
    virtual Obstacle get_character(int index) const = 0;
};

// The cost map of one walk: the cells of the scene's collision map that hold
// 0 can be entered; those within 100 world units of another visible,
// routing-blocking character cost 3 (a path may cross them, but no straight
// shortcut does), the others 1. Made for one search and dropped after it.
class Routing_map : public Routing::Map
{
public:
    static constexpr float k_blocking_radius = 100.0f;

    // Takes the first `character_count` characters, skipping `walker_model`,
    // as they stand now. Neither argument is owned; the collision map must
    // outlive this map.
    Routing_map(const Area_map& collision_map, const Routing_characters& characters, int character_count,
                const void* walker_model);

    int cell_cost(int ix, int iy) const override;
    void get_row_costs(int ix, int iy, int count, int* costs) const override;
    int get_width() const override;
    int get_height() const override;

private:
    // The cost of a walkable cell.
    int free_cell_cost(int ix, int iy) const;

    struct Position
    {
        float x;
        float y;
    };

    const Area_map& m_collision_map;
    std::vector<Position> m_blockers;
};
