/*
 * Checks Routing_map, which combines an Area_map of blocked cells with the characters of a scene
 * into the per-cell costs that Routing searches. A cell costs 0 when it is outside the grid or
 * blocked, 3 when it is closer than 100 units to a visible, blocking character other than the
 * walker, and 1 otherwise. Character_list supplies the characters and collision_map builds the
 * grid. The tests check single cell costs, compare row costs with cell costs, and check that soft
 * cells keep paths from being smoothed.
 */
#include "maps/routing_map.h"

#include "maps/area_map.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The characters of a scene as a plain list.
class Character_list : public Routing_characters
{
public:
    explicit Character_list(std::vector<Obstacle> characters) : m_characters(std::move(characters)) {}

    int get_character_count() const override { return static_cast<int>(m_characters.size()); }
    Obstacle get_character(int index) const override { return m_characters[index]; }

private:
    std::vector<Obstacle> m_characters;
};

// A collision map of `rows` ('#' blocked) over bounds that put cell (ix, iy)
// at world point (10 ix, 10 iy).
Area_map collision_map(const std::vector<std::string>& rows)
{
    std::string bytes;
    for (const std::string& row : rows)
        for (const char cell : row)
            bytes += cell == '#' ? std::string("\1\0\0\0", 4) : std::string(4, '\0');
    // Every row is taken to be as long as the first, and the list must not be empty.
    const int width = static_cast<int>(rows[0].size());
    const int height = static_cast<int>(rows.size());
    Area_map map;
    EXPECT_TRUE(map.set_from_array(bytes, width, height));
    // There are width − 1 gaps of 10 units, so a 26-wide map spans 0..250 and cell 6 sits at x 60.
    map.set_bounds(0.0f, 0.0f, 10.0f * (width - 1), 10.0f * (height - 1));
    return map;
}

// Stand-ins for the models of the walker and of another character.
int g_walker_model = 1;
// The walker is passed as the address of g_walker_model; an obstacle carrying that same address is
// left out of the costs.
int g_other_model = 2;

TEST(Routing_map, costs_follow_the_collision_map_and_the_blocking_characters)
{
    // Row 1 has a block at (2, 1), which is world (20, 10).
    const Area_map map = collision_map({"..........................", "..#......................."});
    // Cell (ix, 0) lies at world (10 ix, 0).
    const struct
    {
        const char* name;
        std::vector<Routing_characters::Obstacle> characters;
        int count;
        int ix;
        int iy;
        int expected;
    } cases[] = {
        {"free cell far from everyone", {}, 0, 5, 0, 1},
        {"blocked cell", {}, 0, 2, 1, 0},
        {"outside the grid", {}, 0, -1, 0, 0},
        {"outside the grid on the right", {}, 0, 26, 0, 0},
        {"outside the grid below", {}, 0, 0, 2, 0},
        {"within 100 units of a blocking character", {{&g_other_model, true, true, 150.0f, 0.0f}}, 1, 6, 0, 3},
        {"exactly 100 units away", {{&g_other_model, true, true, 160.0f, 0.0f}}, 1, 6, 0, 1},
        {"blocked stays blocked near a character", {{&g_other_model, true, true, 20.0f, 10.0f}}, 1, 2, 1, 0},
        {"invisible character", {{&g_other_model, false, true, 60.0f, 0.0f}}, 1, 6, 0, 1},
        {"character that lets routing through", {{&g_other_model, true, false, 60.0f, 0.0f}}, 1, 6, 0, 1},
        {"the walker itself", {{&g_walker_model, true, true, 60.0f, 0.0f}}, 1, 6, 0, 1},
        {"beyond the character count",
         {{&g_other_model, false, true, 0.0f, 0.0f}, {&g_other_model, true, true, 60.0f, 0.0f}},
         1,
         6,
         0,
         1},
        {"count above the list", {{&g_other_model, true, true, 60.0f, 0.0f}}, 5, 6, 0, 3},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        const Character_list characters(test.characters);
        const Routing_map routing_map(map, characters, test.count, &g_walker_model);
        // Against cell (6, 0) at (60, 0), a character at (150, 0) is 90 away, giving 3; at (160,
        // 0) it is exactly 100 away and the cost stays 1, so only distances below 100 count. With
        // a count of 1 only the first, invisible character is read. A count of 5 for a
        // one-character list still expects 3.
        EXPECT_EQ(routing_map.cell_cost(test.ix, test.iy), test.expected);
    }
}

TEST(Routing_map, row_costs_agree_with_cell_costs)
{
    // Walls at the row ends and in runs of different lengths make the spans start and end on both
    // blocked and free cells.
    const Area_map map = collision_map({"..##......#####...#", "#.................#", "...#####.....######"});
    for (const bool with_character : {false, true})
    {
        const Character_list characters(with_character ? std::vector<Routing_characters::Obstacle>{
                                                             {&g_other_model, true, true, 80.0f, 5.0f}}
                                                       : std::vector<Routing_characters::Obstacle>{});
        const Routing_map routing_map(map, characters, characters.get_character_count(), &g_walker_model);
        for (int iy = 0; iy < map.get_height(); ++iy)
        {
            for (int ix = 0; ix < map.get_width(); ++ix)
            {
                // From every start, lengths 1, 5, 9 and so on that fit in the row are checked cell
                // by cell against cell_cost, both with and without a character at (80, 5).
                for (int count = 1; ix + count <= map.get_width(); count += 4)
                {
                    std::vector<int> costs(count);
                    routing_map.get_row_costs(ix, iy, count, costs.data());
                    for (int i = 0; i < count; ++i)
                        ASSERT_EQ(costs[i], routing_map.cell_cost(ix + i, iy)) << ix + i << "," << iy;
                }
            }
        }
    }
}

TEST(Routing_map, paths_keep_their_points_beside_a_blocking_character)
{
    const Area_map map = collision_map({"...............................", "..............................."});
    const Character_list nobody({});
    const Routing_map open_map(map, nobody, 0, &g_walker_model);
    Routing open(open_map);
    ASSERT_TRUE(open.find_path(0, 0, 30, 0));
    // With no characters every cell costs 1, so the path smooths to its two ends.
    EXPECT_EQ(open.get_calculated_path().size(), 2u);

    // Cells (6..24, 0) and (6..24, 1) lie within 100 units of the character
    // at (150, 5): no straight line may cross them, so the path keeps every
    // point from the first soft cell to the last.
    const Character_list one({{&g_other_model, true, true, 150.0f, 5.0f}});
    const Routing_map soft_map(map, one, 1, &g_walker_model);
    Routing around(soft_map);
    ASSERT_TRUE(around.find_path(0, 0, 30, 0));
    const std::vector<Routing::Cell>& path = around.get_calculated_path();
    EXPECT_EQ(path.front(), (Routing::Cell{0, 0}));
    EXPECT_EQ(path.back(), (Routing::Cell{30, 0}));
    // Keeping a point in each soft column from 6 to 24 already gives 19 points, plus both ends, so
    // the bound of 15 holds whichever row the path takes.
    EXPECT_GT(path.size(), 15u);
}

} // namespace
