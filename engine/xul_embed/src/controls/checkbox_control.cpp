/*
 * Holds a checkbox's checked state in m_checked. It is seeded from the checked attribute when
 * attributes are parsed, and afterwards changes through set_value or through toggle, which both a
 * release inside the control and a typed space reach. Drawing adds only a tick stroke over the box
 * the stylesheet already paints.
 */
#include "controls/checkbox_control.h"

#include <cairo.h>

void Checkbox_control::parse_attributes()
{
    Control_element::parse_attributes();
    // Only presence counts: checked="false" still starts it checked.
    m_checked = get_attr("checked") != nullptr;
}

std::string Checkbox_control::get_value() const
{
    return m_checked ? "true" : "false";
}

bool Checkbox_control::set_value(const std::string& value)
{
    // Unrecognised text such as "yes" leaves the state unchanged and returns false; an empty
    // string unchecks.
    if (value == "true" || value == "1" || value == "on" || value == "checked")
        m_checked = true;
    else if (value == "false" || value == "0" || value == "off" || value.empty())
        m_checked = false;
    else
        return false;
    return true;
}

Control_outcome Checkbox_control::toggle()
{
    m_checked = !m_checked;
    Control_outcome outcome;
    outcome.input = outcome.change = outcome.redraw = true;
    return outcome;
}

Control_outcome Checkbox_control::release(int, int, bool inside)
{
    // A release outside the control, after the pointer left it, toggles nothing.
    return inside ? toggle() : Control_outcome();
}

Control_outcome Checkbox_control::key(int, uint32_t character, bool, bool)
{
    return character == ' ' ? toggle() : Control_outcome();
}

void Checkbox_control::draw_control(cairo_t* context, const litehtml::position& box)
{
    if (!m_checked)
        return;
    const litehtml::web_color colour = text_colour();
    const double alpha = is_disabled() ? 0.4 : 1.0;
    cairo_set_source_rgba(context, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0,
                          alpha * colour.alpha / 255.0);
    // The stroke scales with the box: a 14-pixel box gives 2, and it never goes under 1.5.
    cairo_set_line_width(context, std::max(1.5, box.height / 7.0));
    cairo_set_line_cap(context, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(context, box.x + box.width * 0.2, box.y + box.height * 0.55);
    cairo_line_to(context, box.x + box.width * 0.42, box.y + box.height * 0.78);
    cairo_line_to(context, box.x + box.width * 0.82, box.y + box.height * 0.22);
    cairo_stroke(context);
}
