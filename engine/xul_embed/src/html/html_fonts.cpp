/*
 * Measures and draws document text with pango, sharing one pango context and one reusable layout
 * across all fonts, so widths, hit tests and drawing use the same font settings. create_font turns
 * a CSS family list, size, weight and style into a pango description and fills litehtml font
 * metrics. text_width, index_at and draw_text each load the shared layout through layout_for
 * before using it. The singleton is made on the first get and never destroyed.
 */
#include "html/html_fonts.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>

Html_fonts& Html_fonts::get()
{
    // Never deleted, so the private destructor does not run at exit.
    static Html_fonts* fonts = new Html_fonts();
    return *fonts;
}

Html_fonts::Html_fonts()
{
    m_context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    // Grey antialiasing, slight hinting of outlines, and metrics left unrounded to whole pixels.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(m_context, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(m_context, 96.0);
    m_layout = pango_layout_new(m_context);
}

Html_fonts::~Html_fonts()
{
    g_object_unref(m_layout);
    g_object_unref(m_context);
}

// Splits on every comma, trims spaces, tabs and both kinds of quote from each name's ends, maps
// the CSS generic names, and drops empty names. Example: ` 'DejaVu Sans', serif,` gives "DejaVu
// Sans,Serif". Null or all-empty input gives "Sans".
std::string Html_fonts::family_list(const char* families)
{
    std::string list;
    std::string name;
    auto flush = [&]() {
        const size_t first = name.find_first_not_of(" \t\"'");
        const size_t last = name.find_last_not_of(" \t\"'");
        // A name made only of trim characters leaves first at npos, so the family is empty and is
        // skipped below.
        std::string family = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
        if (family == "sans-serif")
            family = "Sans";
        else if (family == "serif")
            family = "Serif";
        else if (family == "monospace")
            family = "Monospace";
        else if (family == "cursive" || family == "fantasy")
            family = "Sans";
        if (!family.empty())
            list += (list.empty() ? "" : ",") + family;
        name.clear();
    };
    for (const char* p = families ? families : ""; *p; ++p)
    {
        if (*p == ',')
            flush();
        else
            name += *p;
    }
    flush();
    return list.empty() ? "Sans" : list;
}

Html_font* Html_fonts::create_font(const char* families, int size, int weight, bool italic, unsigned decoration)
{
    Html_font* font = new Html_font();
    font->description = pango_font_description_new();
    pango_font_description_set_family(font->description, family_list(families).c_str());
    // The size is clamped to at least 1 pixel and set as an absolute size in device units, so the
    // context's resolution does not rescale it.
    pango_font_description_set_absolute_size(font->description, std::max(size, 1) * double(PANGO_SCALE));
    // The weight is clamped to 100..1000 and passed as a raw PangoWeight number; for example, 700
    // is bold.
    pango_font_description_set_weight(font->description, static_cast<PangoWeight>(std::clamp(weight, 100, 1000)));
    pango_font_description_set_style(font->description, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    font->decoration = decoration;

    // A null language asks for the metrics of the context's default language. Ascent and descent
    // are rounded up to whole pixels, and height is their sum.
    PangoFontMetrics* metrics = pango_context_get_metrics(m_context, font->description, nullptr);
    font->metrics.ascent = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(metrics));
    font->metrics.descent = PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(metrics));
    font->metrics.height = font->metrics.ascent + font->metrics.descent;
    pango_font_metrics_unref(metrics);
    PangoRectangle ink;
    // x_height is the ink height of a laid-out "x". When that has no ink, half the ascent is used;
    // for example, ascent 13 gives 6.
    pango_layout_get_pixel_extents(layout_for("x", font), &ink, nullptr);
    font->metrics.x_height = ink.height > 0 ? ink.height : font->metrics.ascent / 2;
    font->metrics.draw_spaces = decoration != 0;
    return font;
}

// Null is ignored. The description is freed before the struct that holds it.
void Html_fonts::delete_font(Html_font* font)
{
    if (!font)
        return;
    pango_font_description_free(font->description);
    delete font;
}

// Reuses the one shared layout, so the returned pointer's text and font change on the next call
// and callers must read from it at once. A length of -1 takes the text up to its terminating NUL.
PangoLayout* Html_fonts::layout_for(const char* text, Html_font* font)
{
    pango_layout_set_font_description(m_layout, font->description);
    pango_layout_set_text(m_layout, text, -1);
    return m_layout;
}

int Html_fonts::text_width(const char* text, Html_font* font)
{
    // A null font or null or empty text measures 0 without touching the layout.
    if (!font || !text || !*text)
        return 0;
    int width = 0;
    pango_layout_get_pixel_size(layout_for(text, font), &width, nullptr);
    return width;
}

// Pango returns the start index of the hit character plus a trailing count, which is nonzero when
// x falls on the trailing half of the character. Each trailing step advances one UTF-8 character.
// Example: for "ab" with x in the right half of "a", index 0 and trailing 1 give 1. y is 0, the
// first line. An x at or left of 0 gives 0.
size_t Html_fonts::index_at(const char* text, Html_font* font, int x)
{
    if (!font || !text || !*text || x <= 0)
        return 0;
    int index = 0, trailing = 0;
    pango_layout_xy_to_index(layout_for(text, font), x * PANGO_SCALE, 0, &index, &trailing);
    const char* at = text + index;
    for (; trailing > 0 && *at; --trailing)
        at = g_utf8_next_char(at);
    return static_cast<size_t>(at - text);
}

void Html_fonts::draw_text(cairo_t* context, const char* text, Html_font* font, const litehtml::web_color& colour,
                           int x, int y, int height)
{
    if (!font || !text || !*text)
        return;
    PangoLayout* layout = layout_for(text, font);
    // The baseline is the line box's bottom less the descent. The layout's own baseline, measured
    // from its top in pango units, is subtracted so the move_to point is the layout's top left.
    // Example: y 10, height 20 and descent 4 give baseline 26; a layout baseline of 15 draws from
    // y 11.
    const double baseline = y + height - font->metrics.descent;
    const double layout_baseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
    // litehtml channels of 0..255 are scaled to cairo's 0..1.
    cairo_set_source_rgba(context, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0,
                          colour.alpha / 255.0);
    cairo_move_to(context, x, baseline - layout_baseline);
    pango_cairo_show_layout(context, layout);

    if (!font->decoration)
        return;
    int width = 0;
    // Decoration lines span the whole laid-out text width.
    pango_layout_get_pixel_size(layout, &width, nullptr);
    // Line thickness is a sixteenth of the font height, at least 1; height 20 gives 1.25.
    const double thickness = std::max(1.0, font->metrics.height / 16.0);
    cairo_set_line_width(context, thickness);
    auto line = [&](double line_y) {
        cairo_move_to(context, x, line_y);
        cairo_line_to(context, x + width, line_y);
        cairo_stroke(context);
    };
    // Underline sits one thickness plus half a pixel below the baseline, line-through half the x
    // height above it, and overline half a pixel below the top of the ascent.
    if (font->decoration & litehtml::font_decoration_underline)
        line(baseline + thickness + 0.5);
    if (font->decoration & litehtml::font_decoration_linethrough)
        line(baseline - font->metrics.x_height / 2.0);
    if (font->decoration & litehtml::font_decoration_overline)
        line(baseline - font->metrics.ascent + 0.5);
}
