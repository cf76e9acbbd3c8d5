/*
 * Answers the search's cost queries for one walk. Cells outside the collision map or holding a
 * nonzero element cost 0, and free cells cost 3 near a blocker and 1 otherwise. The constructor
 * takes blocker positions once. get_row_costs fills a span from the collision map's runs, then
 * re-costs free cells only when blockers exist.
 */
#include "maps/routing_map.h"

#include "maps/area_map.h"

#include <algorithm>

Routing_map::Routing_map(const Area_map& collision_map, const Routing_characters& characters, int character_count,
                         const void* walker_model)
    : m_collision_map(collision_map)
{
    // The search is synchronous, so the characters stand still while it
    // runs: their blocking positions are taken once here.
    const int count = std::min(character_count, characters.get_character_count());
    for (int i = 0; i < count; ++i)
    {
        const Routing_characters::Obstacle character = characters.get_character(i);
        if (character.model != walker_model && character.visible && character.blocks_routing)
            m_blockers.push_back(Position{character.x, character.y});
    }
}

int Routing_map::get_width() const
{
    return m_collision_map.get_width();
}

int Routing_map::get_height() const
{
    return m_collision_map.get_height();
}

int Routing_map::cell_cost(int ix, int iy) const
{
    if (ix < 0 || iy < 0 || ix >= m_collision_map.get_width() || iy >= m_collision_map.get_height())
        return 0;
    if (m_collision_map.get_element(ix, iy) != 0)
        return 0;
    return free_cell_cost(ix, iy);
}

// One fill per run of the collision map over the span.
void Routing_map::get_row_costs(int ix, int iy, int count, int* costs) const
{
    const std::vector<int32_t>& starts = m_collision_map.get_run_starts();
    const std::vector<int32_t>& values = m_collision_map.get_run_values();
    const int32_t first = ix + iy * m_collision_map.get_width();
    const int32_t end = first + count;
    size_t run = m_collision_map.find_run(ix, iy);
    int* cost = costs;
    // Each pass fills up to the next run start or the span end, whichever comes first. For
    // example, a span 10 to 20 with runs starting at 8 and 15 gets 5 cells from run 8, then 5 from
    // run 15.
    for (int32_t index = first; index < end; ++run)
    {
        const int32_t run_end = run + 1 < starts.size() ? std::min(end, starts[run + 1]) : end;
        cost = std::fill_n(cost, run_end - index, values[run] == 0 ? 1 : 0);
        index = run_end;
    }
    // With no blockers, every free cell already holds 1.
    if (m_blockers.empty())
        return;
    for (int i = 0; i < count; ++i)
        if (costs[i] != 0)
            costs[i] = free_cell_cost(ix + i, iy);
}

int Routing_map::free_cell_cost(int ix, int iy) const
{
    if (m_blockers.empty())
        return 1;
    float x, y;
    m_collision_map.to_world(ix, iy, x, y);
    for (const Position& blocker : m_blockers)
    {
        const float dx = blocker.x - x;
        const float dy = blocker.y - y;
        // Squared distances avoid a square root, and the test is strict, so a cell exactly 100
        // units away costs 1.
        if (dx * dx + dy * dy < k_blocking_radius * k_blocking_radius)
            return 3;
    }
    return 1;
}
