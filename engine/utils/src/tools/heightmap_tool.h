#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Cuts a rectangle out of a large height picture (a whole terrain whose
// pixel brightness is the ground height) and writes it as the 16-bit
// luminance DDS that Heightmap loads. Areas are given in whole centimetres,
// mapped onto picture pixels by a whole number of centimetres per pixel.
class Heightmap_tool
{
public:
    Heightmap_tool() = default;

    // Loads a picture in any format the image reader knows (PNG of 8 or 16
    // bits, JPEG, BMP, TGA, ...), converted to 16-bit grey: 8-bit values
    // spread over the whole 16-bit range, colours reduced to their
    // luminance. Drops the picture held before, also when loading fails.
    bool load_heightmap(const std::string& file_name);
    // The area: its centre (pos_x, pos_y) in centimetres from the picture's
    // top-left corner, and its size. Each of width, height, pos_x and pos_y
    // should be a multiple of centimeter_per_pixel; a failed check is logged
    // and the values are stored all the same. centimeter_per_pixel must be
    // positive, or nothing is stored.
    bool set_params(int32_t pos_x, int32_t pos_y, int32_t width, int32_t height, int32_t centimeter_per_pixel);
    // The area from its edges in centimetres from the picture's centre pixel
    // (x to the right, y downwards). Needs a picture.
    bool set_params_from_border(int32_t left, int32_t right, int32_t top, int32_t bottom,
                                int32_t centimeter_per_pixel);
    // Writes the area's pixels as a DDS file (created or replaced). The area
    // must lie inside the picture.
    bool save_heightmap(const std::string& file_name) const;
    // The same file in memory.
    bool make_heightmap_dds(std::string& dds) const;

    bool has_picture() const { return m_picture_width > 0; }
    int32_t get_picture_width() const { return m_picture_width; }
    int32_t get_picture_height() const { return m_picture_height; }
    int32_t get_pos_x() const { return m_pos_x; }
    int32_t get_pos_y() const { return m_pos_y; }
    int32_t get_width() const { return m_width; }
    int32_t get_height() const { return m_height; }
    int32_t get_centimeter_per_pixel() const { return m_centimeter_per_pixel; }

private:
    std::vector<uint16_t> m_picture;
    int32_t m_picture_width = 0;
    int32_t m_picture_height = 0;
    int32_t m_pos_x = 0;
    int32_t m_pos_y = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_centimeter_per_pixel = 0;
};
