/*
 * Reads collision grids into an Area_map and reads scenario lists for the route tool.
 * read_grid_file chooses the format from the leading bytes: "DDS " goes to Area_map's DDS reader,
 * "type " to the Moving AI text parser, and anything else to the area-file reader. The text parser
 * maps each cell to a 32-bit 0 or 1, stores it in little-endian order and passes the row-major
 * buffer to set_from_array. Each reader reports failure by returning false with a message in
 * `error`.
 */
#include "grid_files.h"

#include "maps/area_map.h"

#include <cstdint>
#include <sstream>

namespace {

// The lines of a text, without their LF or CRLF ends.
std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    // A last line without a newline is still returned, and a final newline adds no empty line.
    while (std::getline(stream, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool is_walkable(char cell)
{
    return cell == '.' || cell == 'G' || cell == 'S';
}

void append_i32(std::string& bytes, int32_t value)
{
    // Little-endian bytes: 1 becomes "\1\0\0\0". The cast to uint32_t keeps the right shift
    // defined for negative values.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>(static_cast<uint32_t>(value) >> (8 * i)));
}

} // namespace

bool read_moving_ai_map(const std::string& text, Area_map& map, std::string& error)
{
    const std::vector<std::string> lines = split_lines(text);
    int width = -1, height = -1;
    size_t line = 0;
    // Header keys may come in any order until the "map" line; the value after "type" is not
    // checked. An empty or unknown key is an error.
    for (; line < lines.size() && lines[line] != "map"; ++line)
    {
        std::istringstream fields(lines[line]);
        std::string key;
        fields >> key;
        if (key == "height")
            fields >> height;
        else if (key == "width")
            fields >> width;
        else if (key != "type")
            return error = "unknown header line \"" + lines[line] + "\"", false;
        // Catches values that are missing or not numbers, e.g. "height x".
        if (fields.fail())
            return error = "unreadable header line \"" + lines[line] + "\"", false;
    }
    // A missing height or width leaves -1 in place and is refused here, as is a file without a
    // "map" line.
    if (line == lines.size() || width <= 0 || height <= 0)
        return error = "missing \"height\", \"width\" or \"map\" line", false;
    ++line;
    // `line` is never past lines.size() here, so the subtraction cannot wrap; rows after the
    // height are ignored.
    if (lines.size() - line < static_cast<size_t>(height))
        return error = "fewer rows than the height", false;
    std::string cells;
    // Four bytes per cell, e.g. a 4×2 grid gives 32 bytes.
    cells.reserve(static_cast<size_t>(width) * height * 4);
    for (int row = 0; row < height; ++row, ++line)
    {
        if (lines[line].size() != static_cast<size_t>(width))
            return error = "row " + std::to_string(row) + " is not " + std::to_string(width) + " cells wide", false;
        for (const char cell : lines[line])
            append_i32(cells, is_walkable(cell) ? 0 : 1);
    }
    if (!map.set_from_array(cells, width, height))
        return error = "grid too large", false;
    return true;
}

bool read_grid_file(const std::string& bytes, Area_map& map, std::string& error)
{
    // compare on a shorter string compares only the bytes present, so input such as "xy" just
    // fails to match.
    if (bytes.compare(0, 4, "DDS ") == 0)
    {
        if (!map.read_area_map(bytes.data(), bytes.size()))
            return error = "not a readable 16-bit luminance DDS", false;
        return true;
    }
    if (bytes.compare(0, 5, "type ") == 0)
        return read_moving_ai_map(bytes, map, error);
    if (!map.read_area_file(bytes.data(), bytes.size()))
        return error = "not a readable area file", false;
    return true;
}

bool read_scenarios(const std::string& text, std::vector<Scenario>& scenarios, std::string& error)
{
    const std::vector<std::string> lines = split_lines(text);
    // The first line only has to start with "version"; the number after it is not checked.
    if (lines.empty() || lines[0].compare(0, 7, "version") != 0)
        return error = "missing \"version\" line", false;
    for (size_t i = 1; i < lines.size(); ++i)
    {
        // Blank lines are skipped; a line that held only "\r" is empty after split_lines.
        if (lines[i].empty())
            continue;
        std::istringstream fields(lines[i]);
        Scenario scenario;
        // The fields may be separated by tabs or spaces, fields after the ninth are ignored, and a
        // map name cannot contain whitespace.
        fields >> scenario.bucket >> scenario.map_name >> scenario.map_width >> scenario.map_height >>
            scenario.start_x >> scenario.start_y >> scenario.goal_x >> scenario.goal_y >> scenario.optimal_length;
        // The reported line number counts from 1, so i + 1 includes the version line.
        if (fields.fail())
            return error = "unreadable problem on line " + std::to_string(i + 1), false;
        scenarios.push_back(scenario);
    }
    return true;
}
