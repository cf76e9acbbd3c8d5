#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A grid of 32-bit values over a rectangle of a scene's ground plane: the
// scene's collision maps (0 walkable, anything else blocked) and the
// scripts' click maps (bit fields per cell).
//
// Cell (ix, iy) has the linear index ix + iy * width. The values are kept as
// runs: a run starts at a linear index and holds one value up to the next
// run's start (runs continue across row ends), so large uniform maps stay
// small. For bulk edits the map can switch to array mode, in which the
// section operations work on an expanded array; reads through get_element
// always use the runs, so they see array edits only after change_mode(false).
//
// The `load_*` operations read a resource through the registry; the `read_*`
// ones parse a file already in memory.
class Area_map
{
public:
    Area_map() = default;

    // Area file: width, height, then (index, value) runs, all little-endian
    // signed 32-bit. Replaces the map; a malformed file (sizes out of range
    // or beyond the data, runs out of range or out of order, a partial run)
    // is logged and leaves the map empty. Returns whether it was read.
    bool load_area_file(const std::string& resource_id);
    bool read_area_file(const void* data, size_t size);
    // Writes the runs as an area file (created or replaced).
    bool save_area_file(const std::string& path) const;
    std::string make_area_file() const;

    // 16-bit luminance DDS: each cell becomes 65535 minus its pixel, so white
    // is 0 (walkable). Replaces the map. A picture of another format leaves
    // the map as it was; a malformed one leaves it empty. The flag is kept
    // for scripts and has no effect.
    bool load_area_map(const std::string& resource_id, bool flag = false);
    bool read_area_map(const void* data, size_t size);

    // Expanding a map to one value per cell (get_as_array, array mode) is
    // refused beyond this many cells: a few bytes of area file can declare
    // two billion of them.
    static constexpr int64_t k_max_expanded_cells = int64_t{1} << 26;

    // Every cell as a little-endian 32-bit value, row-major: width x height x 4
    // bytes (empty when refused).
    std::string get_as_array() const;
    // Replaces the map with `lwidth` x `lheight` cells from such bytes.
    bool set_from_array(const std::string& data, int32_t lwidth, int32_t lheight);

    // The value of a cell; a cell outside the grid is refused (0).
    int32_t get_element(int ix, int iy) const;
    // The value of the cell under a world point, with row 0 at `bottom`.
    int32_t get_mapped_value(float x, float y) const;

    void set_bounds(float left, float top, float right, float bottom);
    float get_left() const { return m_left; }
    float get_top() const { return m_top; }
    float get_right() const { return m_right; }
    float get_bottom() const { return m_bottom; }
    int32_t get_width() const { return m_iwidth; }
    int32_t get_height() const { return m_iheight; }

    // World point to cell and back, with row 0 at `top`. Points outside the
    // rectangle are clamped to its edge.
    void to_internal(float x, float y, int& ix, int& iy) const;
    void to_world(int ix, int iy, float& x, float& y) const;

    // true: expand the runs into the array (an array already there is kept);
    // false: rebuild the runs from the array and drop it (nothing happens
    // without one). Returns false when the map is too large to expand.
    bool change_mode(bool array_mode);
    bool is_array_mode() const { return m_array_mode; }

    // Paints `value` under `mask` into the array cells from (clickmap_pos_x,
    // clickmap_pos_y) on, wherever the matching 32-bit pixel of the section
    // (section_x, section_y, section_width x section_height) of the image in
    // `buffer` has a non-zero alpha (top byte). `pitch` is the image's row
    // length in bytes. Needs array mode; a section reaching outside the grid
    // or outside the buffer's `buffer_size` bytes is refused untouched.
    bool fill_section_from_buffer(const void* buffer, size_t buffer_size, int pitch, int section_x, int section_y,
                                  int section_width, int section_height, int clickmap_pos_x, int clickmap_pos_y,
                                  uint32_t mask, uint32_t value);
    // Draws the array cells of the section (start_x, start_y, section_width x
    // section_height) into the 32-bit image in `buffer` from pixel (buffer_x,
    // buffer_y) on: index = (cell & mask) >> (shift mod 32); where
    // flags[index] is non-zero the pixel becomes colours[index]. Needs array
    // mode; a section outside the grid or the buffer, or a cell whose index
    // lies beyond either table, is refused before anything is drawn.
    bool convert_section_to_buffer(void* buffer, size_t buffer_size, int pitch, int start_x, int start_y,
                                   int section_width, int section_height, int buffer_x, int buffer_y, uint32_t mask,
                                   int shift, const std::vector<int32_t>& colours,
                                   const std::vector<int32_t>& flags) const;

    // The first cell holding `value` on square rings of growing radius around
    // (ix, iy), each ring scanned top row, bottom row, left column, right
    // column. Gives up (false) once a ring encloses the whole grid.
    bool find_nearest_point_with_value(int ix, int iy, int32_t value, int& result_x, int& result_y) const;

    // The runs, in index order, and the run holding a cell inside the grid
    // (for reading many cells of a row in one go).
    const std::vector<int32_t>& get_run_starts() const { return m_run_starts; }
    const std::vector<int32_t>& get_run_values() const { return m_run_values; }
    size_t find_run(int ix, int iy) const;

private:
    void clear();
    // Replaces the runs with those of `values` (one per cell, row-major).
    void build_runs(const int32_t* values, size_t count);
    // Whether the map may be expanded; refusals are logged.
    bool check_expandable() const;
    // One value per cell, row-major, from the runs.
    std::vector<int32_t> expand_runs() const;
    // Rebuilds m_row_runs after the runs changed.
    void index_rows();
    bool check_array_section(int x, int y, int width, int height, const char* const texts[4]) const;

    // Run k covers the linear indices m_run_starts[k] .. m_run_starts[k + 1] - 1.
    std::vector<int32_t> m_run_starts;
    std::vector<int32_t> m_run_values;
    // For each row, the run covering its first cell, and after the last row
    // the last run: a cell's run lies between those of its row and the next.
    // Empty for maps of far more rows than runs.
    std::vector<int32_t> m_row_runs;
    std::vector<int32_t> m_array;
    bool m_array_mode = false;
    int32_t m_iheight = 0;
    int32_t m_iwidth = 0;
    float m_left = 0.0f;
    float m_top = 0.0f;
    float m_right = 0.0f;
    float m_bottom = 0.0f;
};
