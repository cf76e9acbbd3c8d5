/*
 * Keeps a range's bounds, step and value as doubles, and every assignment to the value passes
 * through snap, which keeps it on the step grid within [min, max]. Pointer input turns an x offset
 * into a value through value_at and applies it with move_to, which reports input only on a real
 * change. press records the starting value, so release can decide whether a change happened. Keys
 * compute a target and report input and change together.
 */
#include "controls/range_control.h"

#include "core/log.h"
#include "events/key_event.h"

#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

void Range_control::parse_attributes()
{
    Control_element::parse_attributes();
    bool has_min = false, has_max = false, has_step = false, has_value = false;
    double minimum = number_attribute("min", 0, has_min);
    double maximum = number_attribute("max", 100, has_max);
    double step = number_attribute("step", 1, has_step);
    if (maximum < minimum)
    {
        LOG_WARN("xul_embed", "control %s: max %g lies below min %g; 0 to 100 is used", get_id().c_str(), maximum,
                 minimum);
        minimum = 0, maximum = 100;
    }
    if (step <= 0)
    {
        LOG_WARN("xul_embed", "control %s: step %g is not positive; 1 is used", get_id().c_str(), step);
        step = 1;
    }
    m_minimum = minimum, m_maximum = maximum, m_step = step;
    // The fallback is the midpoint of the checked bounds: min 0 and max 10 give 5 before snapping.
    const double value = number_attribute("value", minimum + (maximum - minimum) / 2, has_value);
    m_value = snap(value);
}

double Range_control::snap(double value) const
{
    if (!std::isfinite(value))
        value = m_minimum;
    value = std::clamp(value, m_minimum, m_maximum);
    // Rounds to the nearest step counted from min: min 0, step 3 and value 5 give round(1.67) = 2,
    // so 6.
    double snapped = m_minimum + std::round((value - m_minimum) / m_step) * m_step;
    // A step that does not divide the span can round past max: min 0, max 10, step 4 and value 10
    // give 12, pulled back to 8.
    if (snapped > m_maximum + 1e-9)
        snapped -= m_step;
    // Clear the float noise of the multiplication.
    snapped = std::round(snapped * 1e9) / 1e9;
    return std::clamp(snapped, m_minimum, m_maximum);
}

std::string Range_control::get_value() const
{
    char text[64];
    // Whole numbers print without a decimal point ("5"); other values use %g with six significant
    // digits.
    if (m_value == std::floor(m_value) && std::fabs(m_value) < 1e15)
        std::snprintf(text, sizeof text, "%.0f", m_value);
    else
        std::snprintf(text, sizeof text, "%g", m_value);
    return text;
}

bool Range_control::set_value(const std::string& text)
{
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must be one finite number; a rejected text leaves the value as it was.
    if (text.empty() || end == text.c_str() || *end != '\0' || errno != 0 || !std::isfinite(value))
        return false;
    m_value = snap(value);
    return true;
}

double Range_control::value_at(int x) const
{
    const litehtml::position box = get_content_box();
    // Travel is the width left for the thumb's left edge, at least 1 so a narrow box never divides
    // by zero.
    const double travel = std::max(1, box.width - k_thumb_width);
    // x is measured to the thumb's centre: a box 110 wide gives travel 100, and x 55 gives
    // fraction 0.5.
    const double fraction = std::clamp((x - k_thumb_width / 2.0) / travel, 0.0, 1.0);
    return snap(m_minimum + fraction * (m_maximum - m_minimum));
}

Control_outcome Range_control::move_to(double value)
{
    Control_outcome outcome;
    value = snap(value);
    if (value != m_value)
    {
        m_value = value;
        outcome.input = outcome.redraw = true;
    }
    return outcome;
}

Control_outcome Range_control::press(int x, int)
{
    m_value_at_press = m_value;
    return move_to(value_at(x));
}

Control_outcome Range_control::drag(int x, int)
{
    return move_to(value_at(x));
}

Control_outcome Range_control::release(int x, int, bool)
{
    Control_outcome outcome = move_to(value_at(x));
    // Change compares with the value before the press, so dragging away and back gives none.
    outcome.change = m_value != m_value_at_press;
    return outcome;
}

Control_outcome Range_control::key(int key_code, uint32_t, bool, bool)
{
    double target = m_value;
    // A page is a tenth of the span but never less than one step: 0 to 100 with step 1 pages by
    // 10.
    const double page = std::max(m_step, (m_maximum - m_minimum) / 10);
    switch (key_code)
    {
    case vk_LEFT:
    case vk_DOWN:
        target = m_value - m_step;
        break;
    case vk_RIGHT:
    case vk_UP:
        target = m_value + m_step;
        break;
    case vk_PAGE_UP:
        target = m_value + page;
        break;
    case vk_PAGE_DOWN:
        target = m_value - page;
        break;
    case vk_HOME:
        target = m_minimum;
        break;
    case vk_END:
        target = m_maximum;
        break;
    default:
        return {};
    }
    Control_outcome outcome = move_to(target);
    // Keys commit at once, so change follows input.
    outcome.change = outcome.input;
    return outcome;
}

void Range_control::draw_control(cairo_t* context, const litehtml::position& box)
{
    const double alpha = is_disabled() ? 0.4 : 1.0;
    const double track_height = std::max(2.0, box.height / 5.0);
    const double track_y = box.y + (box.height - track_height) / 2;
    const double span = m_maximum - m_minimum;
    const double fraction = span > 0 ? (m_value - m_minimum) / span : 0;
    const double thumb_x = box.x + fraction * std::max(1, box.width - k_thumb_width);

    cairo_set_source_rgba(context, 0.45, 0.45, 0.45, 0.9 * alpha);
    cairo_rectangle(context, box.x, track_y, box.width, track_height);
    cairo_fill(context);
    const litehtml::web_color colour = text_colour();
    cairo_set_source_rgba(context, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0,
                          alpha * colour.alpha / 255.0);
    // The filled part of the track runs from the left end to the thumb's centre.
    cairo_rectangle(context, box.x, track_y, thumb_x - box.x + k_thumb_width / 2.0, track_height);
    cairo_fill(context);
    cairo_rectangle(context, thumb_x, box.y, k_thumb_width, box.height);
    cairo_fill(context);
}
