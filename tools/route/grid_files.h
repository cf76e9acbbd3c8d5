#pragma once

#include <string>
#include <vector>

class Area_map;

// Reads a collision grid for the route tool: an area file, a 16-bit
// luminance DDS (recognised by its "DDS " magic) or a Moving AI ".map" text
// grid (recognised by its "type" line). On failure `error` says why.
bool read_grid_file(const std::string& bytes, Area_map& map, std::string& error);

// A Moving AI ".map" grid: the lines "type octile", "height H", "width W",
// "map", then H rows of W characters. '.', 'G' and 'S' are walkable (0),
// every other character blocked (1). Lines may end in CRLF.
bool read_moving_ai_map(const std::string& text, Area_map& map, std::string& error);

// One problem of a Moving AI ".scen" file; x is the column, y the row.
struct Scenario
{
    int bucket = 0;
    std::string map_name;
    int map_width = 0;
    int map_height = 0;
    int start_x = 0;
    int start_y = 0;
    int goal_x = 0;
    int goal_y = 0;
    double optimal_length = 0.0;
};

// A ".scen" file: "version 1", then one problem per line of nine
// tab-separated fields.
bool read_scenarios(const std::string& text, std::vector<Scenario>& scenarios, std::string& error);
