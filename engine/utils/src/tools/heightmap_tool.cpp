/*
 * Loads a height picture as 16-bit grey pixels, keeps an area given in centimetres, and cuts that
 * area out as a luminance DDS. A picture must be loaded and an area set, through set_params or
 * set_params_from_border, before make_heightmap_dds or save_heightmap gives anything.
 * save_heightmap builds the file in memory and then writes it. Failures are logged and answered
 * with false.
 */
#include "tools/heightmap_tool.h"

#include "core/assertion.h"
#include "core/log.h"
#include "core/system_info.h"
#include "pictures/luminance_dds.h"

#include <cmath>
#include <limits>
#include <stb/stb_image.h>

namespace {

const char* const k_module = "Heightmap_tool";

void report_failed_check(const char* text)
{
    // A failed check on outside data is logged as an assertion message under the "assert" module,
    // and the program goes on.
    REFUSE("assert", "Assertion failed! (%s).", text);
}

bool fits_int32(int64_t value)
{
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

} // namespace

bool Heightmap_tool::load_heightmap(const std::string& file_name)
{
    // The old picture is dropped first, so a failed load leaves has_picture false.
    m_picture.clear();
    m_picture.shrink_to_fit();
    m_picture_width = 0;
    m_picture_height = 0;

    const std::string bytes = System_info::read_file(file_name);
    int width = 0, height = 0, channels = 0;
    stbi_us* pixels = nullptr;
    // stb takes the length as an int, so empty data and data above the int range are not passed
    // on. The last argument asks for one grey channel.
    if (!bytes.empty() && bytes.size() <= static_cast<size_t>(std::numeric_limits<int>::max()))
        pixels = stbi_load_16_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                          static_cast<int>(bytes.size()), &width, &height, &channels, 1);
    if (!pixels)
    {
        LOG_WARN(k_module, "cannot read the picture %s: %s", file_name.c_str(),
                 bytes.empty() ? "no data" : stbi_failure_reason());
        report_failed_check("SUCCEEDED(hr)");
        return false;
    }
    // With one channel there are exactly width*height values, and they are copied before stb's
    // buffer is freed.
    m_picture.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
    stbi_image_free(pixels);
    m_picture_width = width;
    m_picture_height = height;
    return true;
}

bool Heightmap_tool::set_params(int32_t pos_x, int32_t pos_y, int32_t width, int32_t height,
                                int32_t centimeter_per_pixel)
{
    // Only a non-positive scale stops the call, because the scale is the divisor of the checks
    // below and of make_heightmap_dds.
    if (!DATA_CHECK(centimeter_per_pixel>0))
        return false;
    (void)DATA_CHECK((width%centimeter_per_pixel)==0);
    (void)DATA_CHECK((height%centimeter_per_pixel)==0);
    (void)DATA_CHECK((pos_x%centimeter_per_pixel)==0);
    (void)DATA_CHECK((pos_y%centimeter_per_pixel)==0);
    m_pos_x = pos_x;
    m_pos_y = pos_y;
    m_width = width;
    m_height = height;
    m_centimeter_per_pixel = centimeter_per_pixel;
    return true;
}

bool Heightmap_tool::set_params_from_border(int32_t left, int32_t right, int32_t top, int32_t bottom,
                                            int32_t centimeter_per_pixel)
{
    if (!has_picture())
    {
        REFUSE(k_module, "set_params_from_border needs a loaded picture");
        return false;
    }
    // Doing the sums in 64 bits keeps edges near the int32 limits from overflowing before
    // fits_int32 sees them. For example, a picture 100 pixels wide at 10 cm per pixel, with left
    // -50 and right 50, gives width 100 and pos_x 10*50 + 50 - 50 = 500, the picture's centre in
    // centimetres.
    const int64_t width = int64_t{right} - left;
    const int64_t height = int64_t{bottom} - top;
    const int64_t pos_x = int64_t{centimeter_per_pixel} * (m_picture_width / 2) + right - width / 2;
    const int64_t pos_y = int64_t{centimeter_per_pixel} * (m_picture_height / 2) + bottom - height / 2;
    if (!fits_int32(width) || !fits_int32(height) || !fits_int32(pos_x) || !fits_int32(pos_y))
    {
        REFUSE(k_module, "area %d..%d x %d..%d is out of range", left, right, top, bottom);
        return false;
    }
    return set_params(static_cast<int32_t>(pos_x), static_cast<int32_t>(pos_y), static_cast<int32_t>(width),
                      static_cast<int32_t>(height), centimeter_per_pixel);
}

bool Heightmap_tool::save_heightmap(const std::string& file_name) const
{
    std::string dds;
    if (!make_heightmap_dds(dds))
        return false;
    if (!System_info::write_file(file_name, dds))
    {
        LOG_WARN(k_module, "cannot write %s", file_name.c_str());
        report_failed_check("SUCCEEDED( hr )");
        return false;
    }
    return true;
}

bool Heightmap_tool::make_heightmap_dds(std::string& dds) const
{
    if (!has_picture() || m_centimeter_per_pixel <= 0)
    {
        REFUSE(k_module, "save_heightmap needs a loaded picture and an area");
        return false;
    }
    const double scale = m_centimeter_per_pixel;
    // For example, pos_x 500 and width 100 at 10 cm per pixel give left trunc(45) = 45 and right
    // 55, a strip 10 pixels wide. trunc rounds toward zero.
    const double left = std::trunc((m_pos_x - m_width * 0.5) / scale);
    const double right = std::trunc((m_pos_x + m_width * 0.5) / scale);
    const double top = std::trunc((m_pos_y - m_height * 0.5) / scale);
    const double bottom = std::trunc((m_pos_y + m_height * 0.5) / scale);
    bool inside = true;
    const struct
    {
        bool holds;
        const char* text;
    } checks[4] = {{left >= 0, "rect.left >=0"},
                   {right <= m_picture_width, "rect.right<=texture_width"},
                   {top >= 0, "rect.top >=0"},
                   {bottom <= m_picture_height, "rect.bottom <=texture_height"}};
    // Every edge that sticks out is logged before the refusal, so one call reports all failing
    // sides.
    for (const auto& check : checks)
    {
        if (!check.holds)
        {
            report_failed_check(check.text);
            inside = false;
        }
    }
    if (!inside)
        return false;
    // set_params accepts a negative width or height, which gives right < left here. Refusing it
    // keeps the sizes below non-negative.
    if (right < left || bottom < top)
    {
        REFUSE(k_module, "area of negative size");
        return false;
    }
    const int32_t x0 = static_cast<int32_t>(left), y0 = static_cast<int32_t>(top);
    const int32_t width = static_cast<int32_t>(right) - x0, height = static_cast<int32_t>(bottom) - y0;
    std::vector<uint16_t> area(static_cast<size_t>(width) * static_cast<size_t>(height));
    // Copies row by row from the picture starting at (x0, y0). The area's rows are as long as its
    // own width, and the picture's rows as long as the picture's width.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            area[static_cast<size_t>(y) * width + x] =
                m_picture[static_cast<size_t>(y0 + y) * m_picture_width + static_cast<size_t>(x0 + x)];
    dds = make_luminance_dds(area.data(), width, height);
    return true;
}
