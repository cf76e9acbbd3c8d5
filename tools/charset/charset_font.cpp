#include "charset_font.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <memory>

namespace Charset_font {
namespace {

// Pixel size of the font: its monospaced advance (0.6 em) then fills 10.8 of
// the 13 texels of a cell with room to spare at both sides, and ascender and
// descender fit its 22 rows.
constexpr double k_pixel_size = 18.0;

template <typename T, void (*release)(T*)>
struct Releaser
{
    void operator()(T* object) const { release(object); }
};
using Surface = std::unique_ptr<cairo_surface_t, Releaser<cairo_surface_t, cairo_surface_destroy>>;
using Context = std::unique_ptr<cairo_t, Releaser<cairo_t, cairo_destroy>>;
using Font = std::unique_ptr<PangoFontDescription, Releaser<PangoFontDescription, pango_font_description_free>>;
using Options = std::unique_ptr<cairo_font_options_t, Releaser<cairo_font_options_t, cairo_font_options_destroy>>;

void release_object(PangoLayout* layout)
{
    g_object_unref(layout);
}
using Layout = std::unique_ptr<PangoLayout, Releaser<PangoLayout, release_object>>;

} // namespace

std::vector<uint8_t> render(const std::string& family)
{
    const Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, k_width, k_height));
    const Context cairo(cairo_create(surface.get()));
    // Unhinted grey coverage, so that every glyph keeps its outline's own
    // place in its cell.
    const Options options(cairo_font_options_create());
    cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);

    const Layout layout(pango_cairo_create_layout(cairo.get()));
    pango_cairo_context_set_font_options(pango_layout_get_context(layout.get()), options.get());
    const Font font(pango_font_description_new());
    pango_font_description_set_family(font.get(), family.c_str());
    pango_font_description_set_absolute_size(font.get(), k_pixel_size * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font.get());

    // One baseline for all glyphs: the font's ascent below the cell's top,
    // with the rows left over shared above and below.
    pango_layout_set_text(layout.get(), "Xg", -1);
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    const double line_height = double(logical.height) / PANGO_SCALE;
    const double top = k_cell_top + (k_cell_bottom - k_cell_top - line_height) / 2;

    cairo_set_source_rgba(cairo.get(), 1, 1, 1, 1);
    for (int c = k_first; c <= k_last; ++c)
    {
        const char text[2] = {char(c), '\0'};
        pango_layout_set_text(layout.get(), text, 1);
        pango_layout_get_extents(layout.get(), nullptr, &logical);
        const double advance = double(logical.width) / PANGO_SCALE;
        const double centre = cell_left(c) + k_cell_width / 2.0;
        cairo_move_to(cairo.get(), centre - advance / 2, top);
        pango_cairo_show_layout(cairo.get(), layout.get());
    }
    cairo_surface_flush(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return {};

    // cairo keeps premultiplied colour; the display blends straight alpha,
    // and white premultiplied by any coverage is white again.
    std::vector<uint8_t> texels(size_t(k_width) * k_height * 4);
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < k_height; ++y)
        for (int x = 0; x < k_width; ++x)
        {
            const uint8_t alpha = data[y * stride + x * 4 + 3];
            uint8_t* texel = &texels[(size_t(y) * k_width + x) * 4];
            texel[0] = texel[1] = texel[2] = 255;
            texel[3] = alpha;
        }
    return texels;
}

} // namespace Charset_font
