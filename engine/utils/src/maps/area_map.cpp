/*
 * Stores a grid of 32-bit cell values, row by row, as runs: m_run_starts holds each run's first
 * cell index, rising from 0, and m_run_values holds each run's value. Maps load from a run file, a
 * 16-bit luminance DDS or a raw int32 array, and each loader ends by building m_row_runs, an
 * optional per-row index that narrows find_run's binary search. Section operations need array
 * mode, in which m_array holds every cell expanded; change_mode converts between the modes and
 * rebuilds the runs when leaving array mode.
 */
#include "maps/area_map.h"

#include "core/assertion.h"
#include "core/system_info.h"
#include "maps/grid_axis.h"
#include "pictures/luminance_dds.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

const char* const k_module = "Area_map";
// Run file layout: two int32 for width and height, then eight bytes per run holding a start index
// and a value, all little-endian.
const size_t k_area_header_size = 8;
const size_t k_area_run_size = 8;

int32_t read_i32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void append_i32(std::string& bytes, int32_t value)
{
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>(bits >> (8 * i)));
}

// Whether every 32-bit pixel of a width x height section whose first pixel
// lies at byte `first` of a buffer (rows `pitch` bytes apart, pixels 4 bytes
// apart) lies inside the buffer's `size` bytes. The offsets are affine in
// the row and column, so the four corners bound them all.
bool section_inside_buffer(int64_t first, int64_t pitch, int width, int height, size_t size)
{
    if (width <= 0 || height <= 0)
        return true;
    // The pitch may be negative, so the last row can lie below the first; min and max pick the
    // lowest and highest row start. With first 400, pitch -100, height 3 and width 2, lowest is
    // 200 and highest is 404, so 408 bytes are needed.
    const int64_t last_row = pitch * (height - 1);
    const int64_t last_column = 4 * static_cast<int64_t>(width - 1);
    const int64_t lowest = first + std::min<int64_t>(0, last_row);
    const int64_t highest = first + std::max<int64_t>(0, last_row) + last_column;
    return lowest >= 0 && highest + 4 <= static_cast<int64_t>(size);
}

int64_t pixel_offset(int64_t x, int64_t y, int64_t pitch)
{
    return y * pitch + x * 4;
}

} // namespace

void Area_map::clear()
{
    m_run_starts.clear();
    m_run_values.clear();
    m_row_runs.clear();
    m_array.clear();
    // shrink_to_fit also frees the expanded array's memory, not just its contents.
    m_array.shrink_to_fit();
    m_array_mode = false;
    m_iwidth = 0;
    m_iheight = 0;
}

void Area_map::build_runs(const int32_t* values, size_t count)
{
    m_run_starts.clear();
    m_run_values.clear();
    for (size_t i = 0; i < count; ++i)
    {
        // A new run starts at index 0 and wherever the value changes: 5 5 7 7 7 5 gives starts 0,
        // 2, 5 and values 5, 7, 5.
        if (i == 0 || values[i] != values[i - 1])
        {
            m_run_starts.push_back(static_cast<int32_t>(i));
            m_run_values.push_back(values[i]);
        }
    }
    index_rows();
}

void Area_map::index_rows()
{
    m_row_runs.clear();
    // Maps of far more rows than runs (a file may declare a huge uniform
    // map in a few bytes) get no index: it would cost memory the runs do
    // not, and buy nothing.
    if (m_run_starts.empty() || m_iheight > 2 * static_cast<int64_t>(m_run_starts.size()) + 64)
        return;
    // One entry per row plus a sentinel at m_iheight that holds the last run.
    m_row_runs.resize(static_cast<size_t>(m_iheight) + 1);
    size_t run = 0;
    for (int32_t row = 0; row < m_iheight; ++row)
    {
        const int32_t first_cell = row * m_iwidth;
        // run only moves forward, so building is linear in rows plus runs, and each row gets the
        // run covering its first cell. With width 3 and starts 0, 2, 5, row 0 gets run 0, row 1
        // (cell 3) run 1, and row 2 (cell 6) run 2.
        while (run + 1 < m_run_starts.size() && m_run_starts[run + 1] <= first_cell)
            ++run;
        m_row_runs[row] = static_cast<int32_t>(run);
    }
    m_row_runs[m_iheight] = static_cast<int32_t>(m_run_starts.size()) - 1;
}

size_t Area_map::find_run(int ix, int iy) const
{
    ENGINE_ASSERT(ix >= 0 && iy >= 0 && ix < m_iwidth && iy < m_iheight);
    // The run with the greatest start not above the cell: with the row
    // index, one of those from the run covering the row's first cell to the
    // one covering the next row's first cell.
    const int32_t index = ix + iy * m_iwidth;
    auto first = m_run_starts.begin();
    auto end = m_run_starts.end();
    if (!m_row_runs.empty())
    {
        first += m_row_runs[iy];
        // end lies one past the run covering the next row's first cell; the sentinel lets the last
        // row search up to the final run.
        end = m_run_starts.begin() + m_row_runs[iy + 1] + 1;
    }
    // upper_bound finds the first start above the cell, and the run before it covers the cell; the
    // range's first start is never above the cell, so the result is a valid run.
    return static_cast<size_t>(std::upper_bound(first, end, index) - m_run_starts.begin()) - 1;
}

bool Area_map::read_area_file(const void* data, size_t size)
{
    clear();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (size < k_area_header_size || (size - k_area_header_size) % k_area_run_size != 0)
    {
        REFUSE(k_module, "truncated area file: %zu bytes", size);
        return false;
    }
    const int32_t width = read_i32(bytes);
    const int32_t height = read_i32(bytes + 4);
    const size_t run_count = (size - k_area_header_size) / k_area_run_size;
    // The product is formed in 64 bits, so 65536 x 65536 is refused instead of wrapping.
    if (width < 0 || height < 0 ||
        static_cast<int64_t>(width) * height > std::numeric_limits<int32_t>::max())
    {
        REFUSE(k_module, "area file size %d x %d is out of range", width, height);
        return false;
    }
    const int32_t cells = width * height;
    // An empty map must hold no runs, and a non-empty one at least one.
    if ((cells == 0) != (run_count == 0))
    {
        REFUSE(k_module, "area file of %d x %d cells holds %zu runs", width, height, run_count);
        return false;
    }
    std::vector<int32_t> starts(run_count);
    std::vector<int32_t> values(run_count);
    for (size_t k = 0; k < run_count; ++k)
    {
        const uint8_t* run = bytes + k_area_header_size + k * k_area_run_size;
        starts[k] = read_i32(run);
        values[k] = read_i32(run + 4);
        const int32_t expected_minimum = k == 0 ? 0 : starts[k - 1] + 1;
        // Starts must begin at 0, rise strictly and stay below the cell count, as find_run and
        // expand_runs rely on; the values are not checked.
        if (starts[k] < expected_minimum || starts[k] >= cells || (k == 0 && starts[k] != 0))
        {
            REFUSE(k_module, "area file run %zu starts at %d, out of range or out of order", k, starts[k]);
            return false;
        }
    }
    // Members change only after every run has passed, and the clear at the start leaves the map
    // empty after any refusal.
    m_iwidth = width;
    m_iheight = height;
    m_run_starts = std::move(starts);
    m_run_values = std::move(values);
    index_rows();
    return true;
}

// Writes, from the runs, the layout that read_area_file accepts.
std::string Area_map::make_area_file() const
{
    std::string bytes;
    bytes.reserve(k_area_header_size + m_run_starts.size() * k_area_run_size);
    append_i32(bytes, m_iwidth);
    append_i32(bytes, m_iheight);
    for (size_t k = 0; k < m_run_starts.size(); ++k)
    {
        append_i32(bytes, m_run_starts[k]);
        append_i32(bytes, m_run_values[k]);
    }
    return bytes;
}

bool Area_map::save_area_file(const std::string& path) const
{
    return System_info::write_file(path, make_area_file());
}

bool Area_map::read_area_map(const void* data, size_t size)
{
    Luminance_image image;
    switch (parse_luminance_dds(data, size, k_module, image))
    {
    // Not a luminance DDS: the map is left as it was, unlike the malformed case.
    case Luminance_dds_status::not_luminance:
        return false;
    case Luminance_dds_status::malformed:
        clear();
        return false;
    case Luminance_dds_status::loaded:
        break;
    }
    // Each side fits int32 after parsing, but the product may not: 50000 x 50000 is refused.
    if (static_cast<int64_t>(image.width) * image.height > std::numeric_limits<int32_t>::max())
    {
        clear();
        REFUSE(k_module, "dds of %d x %d pixels is too large for an area map", image.width, image.height);
        return false;
    }
    // clear also leaves array mode, so a map loaded from a DDS is in run mode.
    clear();
    m_iwidth = image.width;
    m_iheight = image.height;
    int32_t index = 0;
    for (int32_t y = 0; y < image.height; ++y)
    {
        for (int32_t x = 0; x < image.width; ++x, ++index)
        {
            // Pixel values are inverted: luminance 0 becomes 65535, and 65535 becomes 0.
            const int32_t value = 65535 - image.pixel(x, y);
            // Runs are built pixel by pixel without an intermediate array, so memory grows with
            // the number of runs, not cells.
            if (index == 0 || value != m_run_values.back())
            {
                m_run_starts.push_back(index);
                m_run_values.push_back(value);
            }
        }
    }
    index_rows();
    return true;
}

std::vector<int32_t> Area_map::expand_runs() const
{
    std::vector<int32_t> values(static_cast<size_t>(m_iwidth) * static_cast<size_t>(m_iheight));
    for (size_t k = 0; k < m_run_starts.size(); ++k)
    {
        // Each run fills from its start up to the next run's start, and the last run fills to the
        // end of the grid.
        const auto end = k + 1 < m_run_starts.size() ? values.begin() + m_run_starts[k + 1] : values.end();
        std::fill(values.begin() + m_run_starts[k], end, m_run_values[k]);
    }
    return values;
}

bool Area_map::check_expandable() const
{
    const int64_t cells = static_cast<int64_t>(m_iwidth) * m_iheight;
    // Guards get_as_array and change_mode against expanding a map larger than
    // k_max_expanded_cells.
    if (cells <= k_max_expanded_cells)
        return true;
    REFUSE(k_module, "a map of %d x %d cells is too large to expand", m_iwidth, m_iheight);
    return false;
}

std::string Area_map::get_as_array() const
{
    if (!check_expandable())
        return std::string();
    const std::vector<int32_t> values = expand_runs();
    std::string bytes;
    // Four little-endian bytes per cell, the layout set_from_array reads.
    bytes.reserve(values.size() * 4);
    for (const int32_t value : values)
        append_i32(bytes, value);
    return bytes;
}

bool Area_map::set_from_array(const std::string& data, int32_t lwidth, int32_t lheight)
{
    const int64_t cells = static_cast<int64_t>(lwidth) * lheight;
    if (lwidth < 0 || lheight < 0 || cells > std::numeric_limits<int32_t>::max())
    {
        REFUSE(k_module, "array size %d x %d is out of range", lwidth, lheight);
        return false;
    }
    // The data must hold exactly four bytes per cell: 3 x 2 cells need 24 bytes.
    if (cells * 4 != static_cast<int64_t>(data.size()))
    {
        REFUSE("assert", "Assertion failed! (%s).", "(int)(lwidth * lheight *sizeof(long))==length");
        return false;
    }
    // The mode is saved before clear resets it, so a map in array mode stays in it, with m_array
    // filled from the new data.
    const bool array_mode = m_array_mode;
    clear();
    m_iwidth = lwidth;
    m_iheight = lheight;
    std::vector<int32_t> values(static_cast<size_t>(cells));
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data.data());
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = read_i32(bytes + 4 * i);
    build_runs(values.data(), values.size());
    if (array_mode)
    {
        m_array = std::move(values);
        m_array_mode = true;
    }
    return true;
}

int32_t Area_map::get_element(int ix, int iy) const
{
    // Out-of-range cells are logged and read as 0, which callers cannot tell apart from a stored
    // 0.
    if (!DATA_CHECK(ix>=0) || !DATA_CHECK(iy>=0) || !DATA_CHECK(ix<m_iwidth) || !DATA_CHECK(iy<m_iheight))
        return 0;
    return m_run_values[find_run(ix, iy)];
}

int32_t Area_map::get_mapped_value(float x, float y) const
{
    return get_element(grid_axis_cell(x, m_left, m_right, m_iwidth), grid_axis_cell(y, m_bottom, m_top, m_iheight));
}

void Area_map::set_bounds(float left, float top, float right, float bottom)
{
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
}

void Area_map::to_internal(float x, float y, int& ix, int& iy) const
{
    ix = grid_axis_cell(x, m_left, m_right, m_iwidth);
    iy = grid_axis_cell(y, m_top, m_bottom, m_iheight);
}

void Area_map::to_world(int ix, int iy, float& x, float& y) const
{
    x = grid_axis_world(ix, m_left, m_right, m_iwidth);
    y = grid_axis_world(iy, m_top, m_bottom, m_iheight);
}

bool Area_map::change_mode(bool array_mode)
{
    // Asking for the current mode succeeds without changing anything.
    if (array_mode == m_array_mode)
        return true;
    if (array_mode)
    {
        if (!check_expandable())
            return false;
        m_array = expand_runs();
    }
    else
    {
        // Leaving array mode rebuilds the runs from m_array; reads that use the runs, such as
        // get_element and make_area_file, see section fills only after this.
        build_runs(m_array.data(), m_array.size());
        m_array.clear();
        m_array.shrink_to_fit();
    }
    m_array_mode = array_mode;
    return true;
}

bool Area_map::check_array_section(int x, int y, int width, int height, const char* const texts[4]) const
{
    if (!m_array_mode)
    {
        REFUSE(k_module, "section operations need array mode");
        return false;
    }
    // The sums are formed in 64 bits so they cannot overflow; a negative width or height passes
    // here, and the callers treat it as an empty section.
    const bool holds[4] = {x >= 0, y >= 0, static_cast<int64_t>(x) + width <= m_iwidth,
                           static_cast<int64_t>(y) + height <= m_iheight};
    for (int i = 0; i < 4; ++i)
    {
        if (!holds[i])
        {
            REFUSE("assert", "Assertion failed! (%s).", texts[i]);
            return false;
        }
    }
    return true;
}

bool Area_map::fill_section_from_buffer(const void* buffer, size_t buffer_size, int pitch, int section_x,
                                        int section_y, int section_width, int section_height, int clickmap_pos_x,
                                        int clickmap_pos_y, uint32_t mask, uint32_t value)
{
    static const char* const texts[4] = {"clickmap_pos_x>=0", "clickmap_pos_y>=0",
                                         "(clickmap_pos_x+section_width)<=m_iwidth",
                                         "(clickmap_pos_y+section_height)<=m_iheight"};
    if (!check_array_section(clickmap_pos_x, clickmap_pos_y, section_width, section_height, texts))
        return false;
    if (section_width <= 0 || section_height <= 0)
        return true;
    // Source offsets use section_x and section_y in the buffer, while the target cells start at
    // clickmap_pos_x and clickmap_pos_y in the map.
    if (!section_inside_buffer(pixel_offset(section_x, section_y, pitch), pitch, section_width, section_height,
                               buffer_size))
    {
        REFUSE(k_module, "section %d, %d of %d x %d pixels lies outside the %zu-byte buffer", section_x, section_y,
               section_width, section_height, buffer_size);
        return false;
    }
    const uint8_t* pixels = static_cast<const uint8_t*>(buffer);
    for (int r = 0; r < section_height; ++r)
    {
        int32_t* cells = m_array.data() + static_cast<size_t>(clickmap_pos_y + r) * m_iwidth + clickmap_pos_x;
        for (int c = 0; c < section_width; ++c)
        {
            uint32_t pixel;
            std::memcpy(&pixel, pixels + pixel_offset(section_x + c, section_y + r, pitch), 4);
            // Only pixels with a nonzero top byte change a cell, and only the mask's bits: cell
            // 0x12345678 with mask 0xFF and value 0xAB becomes 0x123456AB.
            if (pixel >> 24)
                cells[c] = static_cast<int32_t>((static_cast<uint32_t>(cells[c]) & ~mask) | (value & mask));
        }
    }
    return true;
}

bool Area_map::convert_section_to_buffer(void* buffer, size_t buffer_size, int pitch, int start_x, int start_y,
                                         int section_width, int section_height, int buffer_x, int buffer_y,
                                         uint32_t mask, int shift, const std::vector<int32_t>& colours,
                                         const std::vector<int32_t>& flags) const
{
    static const char* const texts[4] = {"start_x>=0", "start_y>=0", "(start_x+section_width)<=m_iwidth",
                                         "(start_y+section_height)<=m_iheight"};
    if (!check_array_section(start_x, start_y, section_width, section_height, texts))
        return false;
    if (section_width <= 0 || section_height <= 0)
        return true;
    if (!section_inside_buffer(pixel_offset(buffer_x, buffer_y, pitch), pitch, section_width, section_height,
                               buffer_size))
    {
        REFUSE(k_module, "section %d, %d of %d x %d pixels lies outside the %zu-byte buffer", buffer_x, buffer_y,
               section_width, section_height, buffer_size);
        return false;
    }
    // The shift is taken modulo 32 so that shifting stays defined.
    const unsigned bits = static_cast<unsigned>(shift) & 31u;
    // An index must fit both tables, so the shorter one sets the limit.
    const size_t table_size = std::min(colours.size(), flags.size());
    auto index_of = [&](int c, int r) {
        const uint32_t cell = static_cast<uint32_t>(m_array[static_cast<size_t>(start_y + r) * m_iwidth + start_x + c]);
        // Cell 0x0300 with mask 0xFF00 and shift 8 selects entry 3.
        return static_cast<size_t>((cell & mask) >> bits);
    };
    // A first pass checks every cell's index, so a refusal leaves the buffer untouched.
    for (int r = 0; r < section_height; ++r)
    {
        for (int c = 0; c < section_width; ++c)
        {
            if (index_of(c, r) >= table_size)
            {
                REFUSE(k_module, "cell %d, %d indexes entry %zu of colour tables of %zu and %zu entries",
                       start_x + c, start_y + r, index_of(c, r), colours.size(), flags.size());
                return false;
            }
        }
    }
    uint8_t* pixels = static_cast<uint8_t*>(buffer);
    for (int r = 0; r < section_height; ++r)
    {
        for (int c = 0; c < section_width; ++c)
        {
            const size_t index = index_of(c, r);
            // Entries whose flag is 0 leave the buffer's pixel as it was; the others copy the
            // colour's four bytes.
            if (flags[index] != 0)
                std::memcpy(pixels + pixel_offset(buffer_x + c, buffer_y + r, pitch), &colours[index], 4);
        }
    }
    return true;
}

bool Area_map::find_nearest_point_with_value(int ix, int iy, int32_t value, int& result_x, int& result_y) const
{
    auto holds = [&](int64_t x, int64_t y) {
        return x >= 0 && y >= 0 && x < m_iwidth && y < m_iheight &&
               m_run_values[find_run(static_cast<int>(x), static_cast<int>(y))] == value;
    };
    auto found = [&](int64_t x, int64_t y) {
        result_x = static_cast<int>(x);
        result_y = static_cast<int>(y);
        return true;
    };
    if (m_iwidth <= 0 || m_iheight <= 0)
        return false;
    // Rings closer than the grid's nearest edge lie wholly outside it.
    const int64_t distance_x = ix < 0 ? -static_cast<int64_t>(ix) : std::max<int64_t>(0, int64_t{ix} - (m_iwidth - 1));
    const int64_t distance_y =
        iy < 0 ? -static_cast<int64_t>(iy) : std::max<int64_t>(0, int64_t{iy} - (m_iheight - 1));
    // k is the ring's distance from (ix, iy) in the larger of the two axes; starting at the
    // distance to the grid skips rings with no cell in it. From (-5, 2) on a 10 x 10 grid the
    // search starts at ring 5.
    for (int64_t k = std::max(distance_x, distance_y);; ++k)
    {
        const int64_t left = ix - k, right = ix + k, top = iy - k, bottom = iy + k;
        // Once a ring encloses the whole grid, every cell has been searched and none holds the
        // value.
        if (left < 0 && top < 0 && right >= m_iwidth && bottom >= m_iheight)
            return false;
        // Only the part of each side inside the grid can hold the value.
        const int64_t first_column = std::max<int64_t>(left, 0), last_column = std::min<int64_t>(right, m_iwidth - 1);
        const int64_t first_row = std::max<int64_t>(top, 0), last_row = std::min<int64_t>(bottom, m_iheight - 1);
        // The top and bottom rows are scanned before the left and right columns, so among cells at
        // the same distance the rows win; corner cells are checked in both passes.
        for (const int64_t row : {top, bottom})
            if (row >= 0 && row < m_iheight)
                for (int64_t x = first_column; x <= last_column; ++x)
                    if (holds(x, row))
                        return found(x, row);
        for (const int64_t column : {left, right})
            if (column >= 0 && column < m_iwidth)
                for (int64_t y = first_row; y <= last_row; ++y)
                    if (holds(column, y))
                        return found(column, y);
    }
}
