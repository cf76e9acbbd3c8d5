// Reading the text format: lines, comments, sections and entries, with a
// numbered report for every line that has to be dropped.

#include "config/config_file.h"

#include "config/config_file_blank.h"
#include "core/log.h"

#include <algorithm>
#include <climits>

namespace {

std::string_view trim(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && is_config_blank(text[begin]))
        ++begin;
    while (end > begin && is_config_blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool is_valid_name(std::string_view name)
{
    for (char ch : name)
        if (!((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_'))
            return false;
    return true;
}

int length_of(std::string_view text)
{
    return static_cast<int>(std::min<size_t>(text.size(), INT_MAX));
}

// Backslash-n becomes a newline and backslash-quote a quote, in one pass;
// every other backslash stays.
std::string unescape(std::string_view value)
{
    if (value.find('\\') == std::string_view::npos)
        return std::string(value);
    std::string result;
    result.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i)
    {
        if (value[i] == '\\' && i + 1 < value.size() && (value[i + 1] == 'n' || value[i + 1] == '"'))
        {
            result.push_back(value[i + 1] == 'n' ? '\n' : '"');
            ++i;
        }
        else
        {
            result.push_back(value[i]);
        }
    }
    return result;
}

// Where the comment of a line starts: at its first "#", unless a quoted part
// comes first, in which case at the first "#" after the closing quote. False
// when a quote is never closed (a quote right after a backslash does not close).
bool find_comment_start(std::string_view line, size_t& comment_start)
{
    size_t mark = 0;
    while (mark < line.size() && line[mark] != '#' && line[mark] != '"')
        ++mark;
    if (mark == line.size() || line[mark] == '#')
    {
        comment_start = mark == line.size() ? std::string_view::npos : mark;
        return true;
    }
    size_t closing = line.find('"', mark + 1);
    while (closing != std::string_view::npos && line[closing - 1] == '\\')
        closing = line.find('"', closing + 1);
    if (closing == std::string_view::npos)
        return false;
    comment_start = line.find('#', closing + 1);
    return true;
}

} // namespace

bool Config_file::read_buffer(const std::string& text)
{
    return parse(text);
}

bool Config_file::parse(std::string_view text)
{
    bool clean = true;
    Parse_state state;
    size_t line_begin = 0;
    for (;;)
    {
        const size_t newline = text.find('\n', line_begin);
        const size_t line_end = newline == std::string_view::npos ? text.size() : newline;
        ++state.line_number;
        if (!parse_line(text.substr(line_begin, line_end - line_begin), state))
            clean = false;
        if (newline == std::string_view::npos)
            return clean;
        line_begin = newline + 1;
    }
}

bool Config_file::parse_line(std::string_view line, Parse_state& state)
{
    size_t comment_start;
    if (!find_comment_start(line, comment_start))
    {
        LOG_CRITICAL("config_file", "line %d: missing quotation mark", state.line_number);
        return false;
    }
    const std::string_view content = trim(line.substr(0, comment_start));
    const std::string_view comment =
        comment_start == std::string_view::npos ? std::string_view() : line.substr(comment_start);

    if (content.size() >= 2 && content.front() == '[' && content.back() == ']')
    {
        if (!parse_section(content.substr(1, content.size() - 2), state))
            return false;
    }
    else if (!content.empty())
    {
        if (!parse_entry(content, state))
            return false;
    }

    // A line's own trailing comment is collected after its section or entry
    // took the pending one, so it goes to the next item.
    if (!comment.empty() || content.empty())
    {
        std::string_view comment_text = comment;
        if (!comment_text.empty())
        {
            comment_text.remove_prefix(1);
            if (!comment_text.empty() && comment_text.front() == ' ')
                comment_text.remove_prefix(1);
        }
        state.pending_comment.append(comment_text.data(), comment_text.size());
        state.pending_comment += '\n';
    }
    return true;
}

bool Config_file::parse_section(std::string_view name, Parse_state& state)
{
    // After a rejected header no section is open, so that the entries below
    // it are not taken into the section before it.
    state.current = nullptr;
    if (!is_valid_name(name))
    {
        LOG_CRITICAL("config_file", "line %d: illegal character in section name '%.*s'", state.line_number,
                     length_of(name), name.data());
        return false;
    }
    const auto [iter, created] = m_sections.try_emplace(std::string(name));
    if (!created)
    {
        LOG_CRITICAL("config_file", "line %d: section id '%.*s' used twice", state.line_number, length_of(name),
                     name.data());
        return false;
    }
    Section& section = iter->second;
    section.order = ++m_section_counter;
    section.name = iter->first;
    section.comment = std::move(state.pending_comment);
    state.pending_comment.clear();
    // Entries cannot be read into the section with the empty name.
    if (!name.empty())
        state.current = &section;
    return true;
}

bool Config_file::parse_entry(std::string_view content, Parse_state& state)
{
    const size_t assignment = content.find('=');
    if (assignment == std::string_view::npos)
    {
        LOG_CRITICAL("config_file", "line %d: missing assignment in '%.*s'", state.line_number,
                     length_of(content), content.data());
        return false;
    }
    const std::string_view key = trim(content.substr(0, assignment));
    if (!is_valid_name(key))
    {
        LOG_CRITICAL("config_file", "line %d: illegal character in key name '%.*s'", state.line_number,
                     length_of(key), key.data());
        return false;
    }
    if (!state.current)
    {
        LOG_CRITICAL("config_file", "line %d: key '%.*s' not in a section", state.line_number, length_of(key),
                     key.data());
        return false;
    }
    if (state.current->position_of(key) >= 0)
    {
        LOG_CRITICAL("config_file", "line %d: key '%.*s' used twice in section '%s'", state.line_number,
                     length_of(key), key.data(), state.current->name.c_str());
        return false;
    }

    Entry& entry = state.current->append(key);
    std::string_view value = trim(content.substr(assignment + 1));
    if (!value.empty() && value.front() == '"')
    {
        value.remove_prefix(1);
        if (value.empty() || value.back() != '"')
        {
            // The entry stays, with an empty value.
            LOG_CRITICAL("config_file", "line %d: missing quotation mark in key '%.*s'", state.line_number,
                         length_of(key), key.data());
            return false;
        }
        value.remove_suffix(1);
    }
    entry.value = unescape(value);
    entry.comment = std::move(state.pending_comment);
    state.pending_comment.clear();
    return true;
}
