#include "maps/routing.h"

#include "log_capture.h"
#include "reference_routing.h"

#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using Cell = Routing::Cell;
using Path = std::vector<Cell>;

// Printed by GoogleTest when paths differ.
void PrintTo(const Cell& cell, std::ostream* out)
{
    *out << "(" << cell.x << "," << cell.y << ")";
}

namespace {

// A grid drawn as text, one string per row: '#' cannot be entered, '~'
// costs 3 (a cell near another character), anything else costs 1. 'S' and
// 'T' mark the start and the target; 's' and 't' mark them inside a wall.
class Text_grid : public Routing::Map
{
public:
    explicit Text_grid(std::vector<std::string> rows) : m_rows(std::move(rows)) {}

    int cell_cost(int ix, int iy) const override
    {
        if (ix < 0 || iy < 0 || ix >= get_width() || iy >= get_height())
            return 0;
        const char cell = m_rows[iy][ix];
        return cell == '#' || cell == 's' || cell == 't' ? 0 : cell == '~' ? 3 : 1;
    }
    int get_width() const override { return m_rows.empty() ? 0 : static_cast<int>(m_rows[0].size()); }
    int get_height() const override { return static_cast<int>(m_rows.size()); }

    // The cell marked with one of the two marks, or `otherwise`.
    Cell find(const char* marks, Cell otherwise) const
    {
        for (int y = 0; y < get_height(); ++y)
            for (int x = 0; x < get_width(); ++x)
                if (m_rows[y][x] == marks[0] || m_rows[y][x] == marks[1])
                    return Cell{x, y};
        return otherwise;
    }

private:
    std::vector<std::string> m_rows;
};

struct Route_case
{
    const char* name;
    std::vector<std::string> rows;
    Path expected;
};

// Each expected path was worked out by hand from the search rules.
const Route_case k_route_cases[] = {
    {"start and target in one cell", {"...", ".S.", "..."}, {{1, 1}}},
    {"open grid smooths to its two ends",
     {"S..........", "...........", "...........", "...........", "..........T"},
     {{0, 0}, {10, 4}}},
    // Both ways round the pillar tie; the right-hand cell was queued first
    // (neighbours go clockwise from the upper left), so it is expanded first.
    {"ties go to the earliest queued node", {".S.", ".#.", ".T."}, {{1, 0}, {2, 1}, {1, 2}}},
    // A cell of cost 3 can be walked through, but no straight shortcut may
    // cross it, so the points around it stay.
    {"soft obstacle keeps its neighbours on the path", {"S..~..T"}, {{0, 0}, {2, 0}, {3, 0}, {4, 0}, {6, 0}}},
    // (1,2) is reached first through the detour on the right and expanded;
    // the later, cheaper way from (0,3) moves it under (0,3) while its child
    // (2,1) is already expanded, which then moves under (1,2) as well.
    {"cheaper way re-parents a closed node",
     {"..#..", "...#T", "#..##", ".##.#", ".S..."},
     {{1, 4}, {0, 3}, {3, 0}, {4, 1}}},
    // (1,2) is expanded at cost 4 before the cheaper way through (2,3) is
    // found; its queued children drop to cost 4 with it and are re-queued,
    // which lets (0,1) reach the target first.
    {"re-parented closed node re-costs its queued children",
     {".T..#", ".###.", ".....", "...#.", ".#..S"},
     {{4, 4}, {3, 4}, {0, 1}, {1, 0}}},
    {"blocked target moves to the nearest enterable cell", {"S...#", "....#", "...#t"}, {{0, 0}, {3, 1}}},
    {"blocked start moves to the nearest enterable cell", {"##s##", "#...#", "T...."}, {{1, 1}, {0, 2}}},
};

TEST(Routing, finds_the_path_the_rules_define)
{
    for (const Route_case& test : k_route_cases)
    {
        SCOPED_TRACE(test.name);
        Text_grid grid(test.rows);
        const Cell start = grid.find("Ss", Cell{0, 0});
        const Cell target = grid.find("Tt", start);
        Routing routing(grid);
        ASSERT_TRUE(routing.find_path(start.x, start.y, target.x, target.y));
        EXPECT_TRUE(routing.have_path());
        EXPECT_EQ(routing.get_calculated_path(), test.expected);
    }
}

struct Nearest_case
{
    const char* name;
    std::vector<std::string> rows;
    Cell from;
    Cell expected;
};

// A blocked start or target moves to the first enterable cell of the
// smallest ring around it, scanned top row (left to right), bottom row,
// left column (top to bottom), right column.
const Nearest_case k_nearest_cases[] = {
    {"enterable cell stays", {"...", "...", "..."}, {1, 1}, {1, 1}},
    {"top row first", {"#####", "###.#", "#.###", "#.###", "#####"}, {2, 2}, {3, 1}},
    {"bottom row before the columns", {"#####", "#####", "#.#.#", "#.###", "#####"}, {2, 2}, {1, 3}},
    {"left column before the right", {"#####", "#####", "#.#.#", "#####", "#####"}, {2, 2}, {1, 2}},
    {"leftmost cell of a row first", {"#####", "#.#.#", "#####", "#####", "#####"}, {2, 2}, {1, 1}},
    {"next ring when the first is empty", {".#####", "######", "######", "######"}, {2, 2}, {0, 0}},
    {"outside the grid the first ring reaching it wins", {"...", "...", "..."}, {-2, 1}, {0, 0}},
    {"far below the grid", {"...", "...", "..."}, {1, 40}, {0, 2}},
};

TEST(Routing, blocked_ends_move_to_the_nearest_enterable_cell_in_ring_order)
{
    for (const Nearest_case& test : k_nearest_cases)
    {
        SCOPED_TRACE(test.name);
        Text_grid grid(test.rows);
        Routing routing(grid);
        ASSERT_TRUE(routing.find_path(test.from.x, test.from.y, test.from.x, test.from.y));
        EXPECT_EQ(routing.get_calculated_path(), Path{test.expected});
    }
}

TEST(Routing, fails_without_a_way_or_without_an_enterable_cell)
{
    const struct
    {
        const char* name;
        std::vector<std::string> rows;
    } cases[] = {
        {"separate regions", {"S.#..", "..#.T", "..#.."}},
        {"nothing enterable", {"###", "###"}},
        {"empty grid", {}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        Text_grid grid(test.rows);
        Routing routing(grid);
        EXPECT_FALSE(routing.find_path(0, 0, 4, 1));
        EXPECT_FALSE(routing.have_path());
    }
}

TEST(Routing, grids_beyond_the_cell_limit_are_refused)
{
    // Every cell walkable, but too many of them to keep per-cell state for.
    class Huge_grid : public Routing::Map
    {
    public:
        int cell_cost(int, int) const override { return 1; }
        int get_width() const override { return 40000; }
        int get_height() const override { return 40000; }
    } grid;
    Log_capture log;
    Routing routing(grid);
    EXPECT_FALSE(routing.find_path(0, 0, 1, 1));
    EXPECT_TRUE(log.contains("too large to route"));
}

TEST(Routing, paths_never_leave_the_grid)
{
    // The only way round the wall would lead through the row above the grid.
    Text_grid grid({"S#T", ".#.", "..."});
    Routing routing(grid);
    ASSERT_TRUE(routing.find_path(0, 0, 2, 0));
    for (const Cell& cell : routing.get_calculated_path())
        EXPECT_GT(grid.cell_cost(cell.x, cell.y), 0);
    EXPECT_EQ(routing.get_calculated_path(), (Path{{0, 0}, {1, 2}, {2, 0}}));
}

TEST(Routing, a_second_search_replaces_the_path)
{
    Text_grid grid({"......", "......"});
    Routing routing(grid);
    ASSERT_TRUE(routing.find_path(0, 0, 5, 1));
    ASSERT_TRUE(routing.find_path(5, 0, 0, 0));
    EXPECT_EQ(routing.get_calculated_path(), (Path{{5, 0}, {0, 0}}));
}

// A grid whose cells are given one by one, for the random comparisons.
class Random_grid : public Routing::Map
{
public:
    Random_grid(int width, int height, std::vector<int> costs)
        : m_width(width), m_height(height), m_costs(std::move(costs))
    {
    }

    int cell_cost(int ix, int iy) const override
    {
        if (ix < 0 || iy < 0 || ix >= m_width || iy >= m_height)
            return 0;
        return m_costs[static_cast<size_t>(iy) * m_width + ix];
    }
    int get_width() const override { return m_width; }
    int get_height() const override { return m_height; }

private:
    int m_width;
    int m_height;
    std::vector<int> m_costs;
};

std::string describe(const Random_grid& grid, Cell start, Cell target)
{
    std::string text = "start (" + std::to_string(start.x) + "," + std::to_string(start.y) + ") target (" +
                       std::to_string(target.x) + "," + std::to_string(target.y) + ")\n";
    for (int y = 0; y < grid.get_height(); ++y)
    {
        for (int x = 0; x < grid.get_width(); ++x)
        {
            const int cost = grid.cell_cost(x, y);
            text += cost == 0 ? '#' : cost == 1 ? '.' : '~';
        }
        text += '\n';
    }
    return text;
}

// The engine's search against the plain reference implementation of the
// same rules, on random grids of every density, with soft cells, and with
// ends inside walls or outside the grid.
TEST(Routing, matches_the_reference_search_on_random_grids)
{
    std::mt19937 random(20240611);
    int found = 0;
    for (int round = 0; round < 4000; ++round)
    {
        const int width = 1 + static_cast<int>(random() % 48);
        const int height = 1 + static_cast<int>(random() % 48);
        const unsigned blocked = random() % 60;
        const unsigned soft = random() % 4 == 0 ? random() % 30 : 0;
        std::vector<int> costs(static_cast<size_t>(width) * height);
        for (int& cost : costs)
        {
            const unsigned roll = random() % 100;
            cost = roll < blocked ? 0 : roll < blocked + soft ? 3 : 1;
        }
        const Random_grid grid(width, height, costs);
        auto coordinate = [&](int size) { return static_cast<int>(random() % (size + 6)) - 3; };
        const Cell start{coordinate(width), coordinate(height)};
        const Cell target{coordinate(width), coordinate(height)};

        Path expected;
        const bool reference_found = find_reference_path(grid, start, target, expected);
        Routing routing(grid);
        ASSERT_EQ(routing.find_path(start.x, start.y, target.x, target.y), reference_found)
            << describe(grid, start, target);
        if (reference_found)
        {
            ++found;
            ASSERT_EQ(routing.get_calculated_path(), expected) << describe(grid, start, target);
        }
    }
    // The comparison must have exercised real paths, not only failures.
    EXPECT_GT(found, 2000);
}

} // namespace
