#pragma once

#include <vector>

// Finds a walkable path between two cells of a grid: a best-first search
// over the 8 neighbours of each cell, with cell costs from a `Map`, followed
// by string-pulling that drops every path point a straight line can skip.
//
// The rules fix which path comes out, not only its cost:
// - The start and the target first move to the nearest enterable cell,
//   searched on square rings of growing radius (each ring: top row left to
//   right, bottom row, left column top to bottom, right column).
// - Every step, diagonal or straight, costs the cost of the cell entered.
//   The open node of lowest cost + Manhattan distance to the target is
//   expanded next, the earliest queued among equals; neighbours are visited
//   clockwise from the upper-left one. A cheaper way to a queued node
//   re-queues it; a cheaper way to an expanded node moves it under its new
//   parent and re-costs its descendants at 1 per step.
// - Straight lines are clear only over cells of cost exactly 1.
// The Manhattan estimate can exceed the remaining cost, so the path is not
// always the cheapest one.
class Routing
{
public:
    struct Cell
    {
        int x;
        int y;

        bool operator==(const Cell& other) const { return x == other.x && y == other.y; }
        bool operator!=(const Cell& other) const { return !(*this == other); }
    };

    // The grid a search runs on. Consulted only while find_path runs, and
    // expected to answer the same for a cell every time it is asked.
    class Map
    {
    public:
        virtual ~Map() = default;

        // 0 where the cell cannot be entered (and for every cell outside the
        // grid), otherwise the positive cost of entering it.
        virtual int cell_cost(int ix, int iy) const = 0;
        virtual int get_width() const = 0;
        virtual int get_height() const = 0;
        // The costs of `count` cells of row `iy` from column `ix` on, all
        // inside the grid. Asks cell_cost for each; maps that can read a
        // row faster override it.
        virtual void get_row_costs(int ix, int iy, int count, int* costs) const;
    };

    // The search keeps a few bytes for every cell of the grid and of a
    // border one cell wide around it, in memory it reuses from search to
    // search; grids that need more cells than this are refused.
    static constexpr int k_max_cells = 1 << 23;

    explicit Routing(const Map& map) : m_map(map) {}

    // Searches from the start cell to the target cell and smooths the path.
    // Fails when no enterable cell exists around either end, or when the
    // target cannot be reached from the start. A new search replaces the
    // previous path.
    bool find_path(int start_x, int start_y, int target_x, int target_y);

    bool have_path() const { return m_have_path; }
    // The smoothed path, start first; only after a successful find_path.
    const std::vector<Cell>& get_calculated_path() const;

private:
    const Map& m_map;
    bool m_have_path = false;
    std::vector<Cell> m_calculated_path;
};
