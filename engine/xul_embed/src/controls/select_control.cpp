/*
 * Rebuilds a select's options from its child elements on each get_options call and keeps only the
 * chosen index. get_options also resets that index whenever it falls outside the current list,
 * replacing it with the option marked selected, or the first. Value, saved state, keys and drawing
 * all read the index after get_options has run. A press, Enter or Space only ask the window to
 * open the list; choosing an option goes through select.
 */
#include "controls/select_control.h"

#include "events/key_event.h"
#include "html/html_fonts.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>

namespace {

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    // Whitespace-only text gives an empty string; otherwise both ends are trimmed.
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

void collect(const litehtml::element::ptr& element, std::vector<Select_control::Option>& options,
             std::vector<bool>& selected)
{
    for (size_t i = 0; i < element->get_children_count(); ++i)
    {
        litehtml::element::ptr child = element->get_child(static_cast<int>(i));
        const char* tag = child->get_tagName();
        if (!tag)
            continue;
        // Options inside an optgroup are collected in document order as if they were direct
        // children; any other child, with everything nested in it, is skipped.
        if (std::string(tag) == "optgroup")
            collect(child, options, selected);
        else if (std::string(tag) == "option")
        {
            Select_control::Option option;
            std::string text;
            child->get_text(text);
            option.text = trimmed(text);
            const char* value = child->get_attr("value");
            // An option with no value attribute takes its trimmed text as its value.
            option.value = value ? value : option.text;
            option.disabled = child->get_attr("disabled") != nullptr;
            options.push_back(option);
            // The selected flags run parallel to options, one per option.
            selected.push_back(child->get_attr("selected") != nullptr);
        }
    }
}

} // namespace

std::vector<Select_control::Option> Select_control::get_options() const
{
    std::vector<Option> options;
    std::vector<bool> selected;
    auto self = std::const_pointer_cast<litehtml::element>(shared_from_this());
    collect(self, options, selected);
    if (m_selected < 0 || m_selected >= static_cast<int>(options.size()))
    {
        const auto marked = std::find(selected.begin(), selected.end(), true);
        // The first option marked selected wins; with none marked the first option is chosen, and
        // with no options -1. Three options marked at 1 and 2 give 1.
        m_selected = options.empty() ? -1 : marked == selected.end() ? 0 : static_cast<int>(marked - selected.begin());
    }
    return options;
}

int Select_control::get_selected_index() const
{
    // Called only to settle m_selected.
    get_options();
    return m_selected;
}

Control_outcome Select_control::select(int index)
{
    Control_outcome outcome;
    const std::vector<Option> options = get_options();
    // A disabled option or the current one gives an empty outcome, so no events fire.
    if (index < 0 || index >= static_cast<int>(options.size()) || options[index].disabled || index == m_selected)
        return outcome;
    m_selected = index;
    outcome.input = outcome.change = outcome.redraw = true;
    return outcome;
}

std::string Select_control::get_value() const
{
    const std::vector<Option> options = get_options();
    return m_selected >= 0 ? options[static_cast<size_t>(m_selected)].value : std::string();
}

bool Select_control::set_value(const std::string& value)
{
    const std::vector<Option> options = get_options();
    for (size_t i = 0; i < options.size(); ++i)
        if (options[i].value == value)
        {
            // When several options share a value, the first one wins.
            m_selected = static_cast<int>(i);
            return true;
        }
    return false;
}

std::string Select_control::save_state() const
{
    // The state is the index, not the value, so options with duplicate values restore to the right
    // one.
    return std::to_string(get_selected_index());
}

void Select_control::restore_state(const std::string& state)
{
    // Text that is no number gives 0 from atoi, which selects the first option if there is one.
    const int index = std::atoi(state.c_str());
    if (index >= 0 && index < static_cast<int>(get_options().size()))
        m_selected = index;
}

Control_outcome Select_control::press(int, int)
{
    Control_outcome outcome;
    outcome.open_list = true;
    return outcome;
}

Control_outcome Select_control::key(int key_code, uint32_t character, bool, bool)
{
    const int count = static_cast<int>(get_options().size());
    int index = m_selected;
    switch (key_code)
    {
    case vk_UP:
        // Up at the first option stays there; select then sees the same index and reports nothing.
        index = std::max(0, m_selected - 1);
        break;
    case vk_DOWN:
        // With no options, count - 1 is -1 and select rejects it.
        index = std::min(count - 1, m_selected + 1);
        break;
    case vk_HOME:
        index = 0;
        break;
    case vk_END:
        index = count - 1;
        break;
    case vk_RETURN:
    {
        Control_outcome outcome;
        outcome.open_list = true;
        return outcome;
    }
    default:
        if (character == ' ')
        {
            Control_outcome outcome;
            outcome.open_list = true;
            return outcome;
        }
        return {};
    }
    return select(index);
}

void Select_control::draw_control(cairo_t* context, const litehtml::position& box)
{
    Html_font* text_font = font();
    if (!text_font)
        return;
    const std::vector<Option> options = get_options();
    litehtml::web_color colour = text_colour();
    if (is_disabled())
        colour.alpha = static_cast<litehtml::byte>(colour.alpha * 0.4);
    // The arrow area is the box height, capped at 16 pixels.
    const int arrow = std::min(box.height, 16);
    cairo_save(context);
    // The text is clipped short of the arrow area and a 2-pixel gap.
    cairo_rectangle(context, box.x, box.y, std::max(0, box.width - arrow - 2), box.height);
    cairo_clip(context);
    if (m_selected >= 0)
    {
        const int line_height = text_font->metrics.height;
        Html_fonts::get().draw_text(context, options[static_cast<size_t>(m_selected)].text.c_str(), text_font, colour,
                                    box.x + 2, box.y + (box.height - line_height) / 2, line_height);
    }
    cairo_restore(context);
    cairo_set_source_rgba(context, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0,
                          colour.alpha / 255.0);
    const double cx = box.x + box.width - arrow / 2.0 - 1, cy = box.y + box.height / 2.0;
    cairo_move_to(context, cx - arrow / 4.0, cy - arrow / 8.0);
    cairo_line_to(context, cx + arrow / 4.0, cy - arrow / 8.0);
    cairo_line_to(context, cx, cy + arrow / 8.0);
    cairo_close_path(context);
    cairo_fill(context);
}
