#pragma once

#include <litehtml/litehtml.h>

#include <string>

struct _cairo;
typedef struct _cairo cairo_t;
typedef struct _PangoContext PangoContext;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoLayout PangoLayout;

// A font of a document, as the layout library holds it (its handle is a
// pointer to this).
struct Html_font
{
    PangoFontDescription* description = nullptr;
    litehtml::font_metrics metrics;
    unsigned decoration = 0; // litehtml's font_decoration_* bits
};

// Text through pango: one context and one layout for every document, so
// that text is measured exactly as it is drawn (grey antialiasing, no
// hinting of metrics, 96 dots per inch). Main thread only.
class Html_fonts
{
public:
    static Html_fonts& get();

    // A font for a CSS family list ("DejaVu Sans", sans-serif), a size in
    // pixels, a weight (100-900) and a style.
    Html_font* create_font(const char* families, int size, int weight, bool italic, unsigned decoration);
    void delete_font(Html_font* font);
    int text_width(const char* text, Html_font* font);
    // Draws `text` with its box's top left at (x, y); `height` is the line
    // box's height, whose bottom less the font's descent is the baseline.
    void draw_text(cairo_t* context, const char* text, Html_font* font, const litehtml::web_color& colour, int x,
                   int y, int height);
    // The index (in bytes) of the character boundary of `text` nearest to
    // `x` pixels from its start.
    size_t index_at(const char* text, Html_font* font, int x);

    // The CSS family list as pango reads it: quotes dropped, generic names
    // mapped to fontconfig's ("sans-serif" to "Sans").
    static std::string family_list(const char* families);

private:
    Html_fonts();
    ~Html_fonts();
    PangoLayout* layout_for(const char* text, Html_font* font);

    PangoContext* m_context;
    PangoLayout* m_layout;
};
