/*
 * Shared base of the form controls. It gives helpers for the id, the disabled state and numeric
 * attributes, and a draw that lets litehtml paint background and borders before the subclass
 * paints its content and, when focused, a focus ring. Outcomes from several inputs can be merged
 * with |=.
 */
#include "controls/control_element.h"

#include "core/log.h"
#include "html/html_fonts.h"

#include <cairo.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

// Each flag is ORed, so a flag set by either outcome stays set.
Control_outcome& Control_outcome::operator|=(const Control_outcome& other)
{
    input |= other.input;
    change |= other.change;
    click |= other.click;
    redraw |= other.redraw;
    open_list |= other.open_list;
    return *this;
}

Control_element::Control_element(const std::shared_ptr<litehtml::document>& document) : litehtml::html_tag(document)
{
}

std::string Control_element::get_id() const
{
    const char* id = get_attr("id");
    return id ? id : "";
}

bool Control_element::is_disabled() const
{
    return get_attr("disabled") != nullptr;
}

litehtml::position Control_element::get_content_box() const
{
    return get_placement();
}

Html_font* Control_element::font()
{
    return reinterpret_cast<Html_font*>(get_font());
}

litehtml::web_color Control_element::text_colour()
{
    return get_color("color", true, litehtml::web_color(0, 0, 0));
}

double Control_element::number_attribute(const char* name, double fallback, bool& present)
{
    const char* text = get_attr(name);
    present = text != nullptr;
    if (!text)
        return fallback;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    // Trailing text, overflow or a non-finite result reject the whole value: "12px" stops at p and
    // gives the fallback.
    if (end == text || *end != '\0' || errno != 0 || !std::isfinite(value))
    {
        LOG_WARN("xul_embed", "control %s: %s=\"%s\" is no number; %g is used", get_id().c_str(), name, text,
                 fallback);
        // Reported as absent, so callers treat a malformed attribute like a missing one.
        present = false;
        return fallback;
    }
    return value;
}

void Control_element::draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip)
{
    litehtml::html_tag::draw(hdc, x, y, clip);
    cairo_t* context = reinterpret_cast<cairo_t*>(hdc);
    litehtml::position box = m_pos;
    box.x += x;
    box.y += y;
    // The save and restore keep the subclass's source, line width and clip from reaching later
    // drawing.
    cairo_save(context);
    draw_control(context, box);
    if (m_focused)
    {
        // The focus ring, just outside the border.
        litehtml::position ring = box;
        // Adding padding and then borders takes the content box out to the border edge, so the
        // ring lies just outside it.
        ring += m_padding;
        ring += m_borders;
        cairo_set_source_rgba(context, 0.95, 0.75, 0.2, 0.9);
        cairo_set_line_width(context, 1.0);
        cairo_rectangle(context, ring.x - 1.5, ring.y - 1.5, ring.width + 3, ring.height + 3);
        cairo_stroke(context);
    }
    cairo_restore(context);
}
