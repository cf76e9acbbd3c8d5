/* Area maps, height maps and the height-map tool. Map data crosses as
 * script buffers: bytes out, any buffer in, writable buffers for output. */
%{
#include "maps/area_map.h"
#include "maps/heightmap.h"
#include "tools/heightmap_tool.h"
%}

%include <typemaps.i>

%template() std::vector<int32_t>;

%apply (const void* buffer, size_t buffer_size) { (const void* data, size_t size) };
%apply int& OUTPUT { int& ix, int& iy, int& result_x, int& result_y };
%apply float& OUTPUT { float& x, float& y };

/* Packed map data is bytes, not text. */
%typemap(out) std::string get_as_array, std::string make_area_file %{
  $result = PyBytes_FromStringAndSize($1.data(), static_cast<Py_ssize_t>($1.size()));
%}

%typemap(in) const std::string& data (std::string packed) {
  Py_buffer view;
  if (PyObject_GetBuffer($input, &view, PyBUF_SIMPLE) != 0)
    SWIG_fail;
  packed.assign(static_cast<const char*>(view.buf), static_cast<size_t>(view.len));
  PyBuffer_Release(&view);
  $1 = &packed;
}
%typemap(freearg) const std::string& data ""

/* The area map's script operations; the header's run tables and limits are
 * the engine's own. */
class Area_map
{
public:
    Area_map();
    bool load_area_file(const std::string& resource_id);
    bool read_area_file(const void* data, size_t size);
    bool save_area_file(const std::string& path) const;
    std::string make_area_file() const;
    bool load_area_map(const std::string& resource_id, bool flag = false);
    bool read_area_map(const void* data, size_t size);
    std::string get_as_array() const;
    bool set_from_array(const std::string& data, int32_t lwidth, int32_t lheight);
    int32_t get_element(int ix, int iy) const;
    int32_t get_mapped_value(float x, float y) const;
    void set_bounds(float left, float top, float right, float bottom);
    float get_left() const;
    float get_top() const;
    float get_right() const;
    float get_bottom() const;
    int32_t get_width() const;
    int32_t get_height() const;
    void to_internal(float x, float y, int& ix, int& iy) const;
    void to_world(int ix, int iy, float& x, float& y) const;
    bool change_mode(bool array_mode);
    bool is_array_mode() const;
    bool fill_section_from_buffer(const void* buffer, size_t buffer_size, int pitch, int section_x, int section_y,
                                  int section_width, int section_height, int clickmap_pos_x, int clickmap_pos_y,
                                  uint32_t mask, uint32_t value);
    bool convert_section_to_buffer(void* buffer, size_t buffer_size, int pitch, int start_x, int start_y,
                                   int section_width, int section_height, int buffer_x, int buffer_y, uint32_t mask,
                                   int shift, const std::vector<int32_t>& colours,
                                   const std::vector<int32_t>& flags) const;
    bool find_nearest_point_with_value(int ix, int iy, int32_t value, int& result_x, int& result_y) const;
};
%clear const std::string& data;

%ignore Heightmap::sample;
%ignore Heightmap::scaled;
%include "maps/heightmap.h"

%ignore Heightmap_tool::make_heightmap_dds;
%include "tools/heightmap_tool.h"

%clear int& ix, int& iy, int& result_x, int& result_y, float& x, float& y;
