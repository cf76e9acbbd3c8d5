/*
 * Holds one line of UTF-8 text with a caret kept as a byte offset, and an optional limit counted
 * in characters. Typed characters and editing keys change text and caret together. Drawing
 * measures the text before the caret to place it, and shifts the text by m_scroll so the caret
 * stays inside the box. Saved state carries the caret with the text, so it comes back in the same
 * place.
 */
#include "controls/text_control.h"

#include "events/key_event.h"
#include "html/html_fonts.h"
#include "html/markup_check.h"

#include <cairo.h>
#include <glib.h>

#include <algorithm>
#include <cstdlib>

void Text_control::parse_attributes()
{
    Control_element::parse_attributes();
    const char* value = get_attr("value");
    m_text = value ? value : "";
    bool present = false;
    const double length = number_attribute("maxlength", 0, present);
    // A maxlength of 0, a negative one or one that is no number means no limit; 5.7 truncates to
    // 5.
    m_max_length = length > 0 ? static_cast<size_t>(length) : 0;
    m_caret = m_text.size();
}

size_t Text_control::character_count() const
{
    // Counts characters, not bytes: "é" is two bytes but one character.
    return static_cast<size_t>(g_utf8_strlen(m_text.c_str(), static_cast<gssize>(m_text.size())));
}

bool Text_control::set_value(const std::string& value)
{
    // Text that is not valid UTF-8 is refused whole.
    if (Markup_check::find_invalid_utf8(value.data(), value.size()) != std::string::npos)
        return false;
    m_text = value;
    // Text over the limit is cut where the limit-th character ends: limit 2 and "aéb" keep "aé",
    // three bytes.
    if (m_max_length && character_count() > m_max_length)
        m_text.resize(static_cast<size_t>(g_utf8_offset_to_pointer(m_text.c_str(), static_cast<glong>(m_max_length)) -
                                          m_text.c_str()));
    m_caret = m_text.size();
    return true;
}

std::string Text_control::save_state() const
{
    // The state reads caret:text, as in "3:abc"; restore splits at the first colon, so colons in
    // the text survive.
    return std::to_string(m_caret) + ":" + m_text;
}

void Text_control::restore_state(const std::string& state)
{
    const size_t colon = state.find(':');
    if (colon == std::string::npos || !set_value(state.substr(colon + 1)))
        return;
    const size_t caret = std::strtoul(state.substr(0, colon).c_str(), nullptr, 10);
    // A caret past the end is ignored, leaving it at the end where set_value put it; a caret part
    // that is no number reads as 0.
    if (caret <= m_text.size() && g_utf8_get_char_validated(m_text.c_str() + caret, -1) != gunichar(-2))
        m_caret = caret;
}

Control_outcome Text_control::press(int x, int)
{
    Control_outcome outcome;
    // The press x is in box coordinates; adding m_scroll maps it onto the unscrolled text.
    m_caret = Html_fonts::get().index_at(m_text.c_str(), font(), x + m_scroll);
    outcome.redraw = true;
    return outcome;
}

Control_outcome Text_control::key(int key_code, uint32_t character, bool, bool ctrl)
{
    Control_outcome outcome;
    const char* text = m_text.c_str();
    // Characters below 32, Delete (127) and anything typed with Ctrl fall through to the editing
    // keys.
    if (character >= 32 && character != 127 && !ctrl)
    {
        // At the limit, further characters are dropped with an empty outcome.
        if (m_max_length && character_count() >= m_max_length)
            return outcome;
        char bytes[8] = {};
        // The character is encoded as UTF-8 and inserted at the caret, which then moves past it.
        const int length = g_unichar_to_utf8(character, bytes);
        m_text.insert(m_caret, bytes, static_cast<size_t>(length));
        m_caret += static_cast<size_t>(length);
        outcome.input = outcome.redraw = true;
        return outcome;
    }
    switch (key_code)
    {
    case vk_BACK:
        if (m_caret > 0)
        {
            // Backspace removes every byte of the character before the caret.
            const size_t previous = static_cast<size_t>(g_utf8_prev_char(text + m_caret) - text);
            m_text.erase(previous, m_caret - previous);
            m_caret = previous;
            outcome.input = outcome.redraw = true;
        }
        break;
    case vk_DELETE:
        if (m_caret < m_text.size())
        {
            const size_t next = static_cast<size_t>(g_utf8_next_char(text + m_caret) - text);
            m_text.erase(m_caret, next - m_caret);
            outcome.input = outcome.redraw = true;
        }
        break;
    case vk_LEFT:
        if (m_caret > 0)
            m_caret = static_cast<size_t>(g_utf8_prev_char(text + m_caret) - text), outcome.redraw = true;
        break;
    case vk_RIGHT:
        if (m_caret < m_text.size())
            m_caret = static_cast<size_t>(g_utf8_next_char(text + m_caret) - text), outcome.redraw = true;
        break;
    case vk_HOME:
        m_caret = 0, outcome.redraw = true;
        break;
    case vk_END:
        m_caret = m_text.size(), outcome.redraw = true;
        break;
    case vk_RETURN:
        // Enter reports change even when the text has not changed since the last commit.
        outcome.change = true;
        break;
    default:
        break;
    }
    return outcome;
}

void Text_control::draw_control(cairo_t* context, const litehtml::position& box)
{
    Html_font* text_font = font();
    if (!text_font)
        return;
    Html_fonts& fonts = Html_fonts::get();
    const int caret_x = fonts.text_width(m_text.substr(0, m_caret).c_str(), text_font);
    // Keep the caret in view.
    if (caret_x - m_scroll > box.width - 2)
        m_scroll = caret_x - box.width + 2;
    if (caret_x < m_scroll)
        m_scroll = caret_x;
    cairo_rectangle(context, box.x, box.y, box.width, box.height);
    cairo_clip(context);
    litehtml::web_color colour = text_colour();
    if (is_disabled())
        colour.alpha = static_cast<litehtml::byte>(colour.alpha * 0.4);
    const int line_height = text_font->metrics.height;
    const int top = box.y + (box.height - line_height) / 2;
    // m_scroll shifts the text left, so its start can lie outside the clip.
    fonts.draw_text(context, m_text.c_str(), text_font, colour, box.x - m_scroll, top, line_height);
    if (is_focused())
    {
        cairo_set_source_rgba(context, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0,
                              colour.alpha / 255.0);
        cairo_rectangle(context, box.x + caret_x - m_scroll, top, 1, line_height);
        cairo_fill(context);
    }
}
