// The text format itself: parsing, writing, addresses and conversions. The
// readers that consult the resource registry are in config_file_resources.cpp,
// so that tools and fuzzers can use the parser without the registry.

#include "config_file.h"

#include "assertion.h"
#include "atomic_file.h"
#include "log.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace {

// Blanks, tabs, CR and the other control bytes; bytes from 0x80 up are text.
bool is_trimmed(char c)
{
    // Casting to unsigned char keeps bytes from 0x80 up out of the trimmed set; as a signed char
    // they would be negative and so below 0x20.
    return static_cast<unsigned char>(c) <= 0x20;
}

// Returns a view into the same storage as text, so it stays valid only while that text lives; a
// line made only of trimmed bytes yields an empty view.
std::string_view trim(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && is_trimmed(text[begin]))
        ++begin;
    while (end > begin && is_trimmed(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Accepts only lowercase letters, digits and underscore, so "Width" and "max-size" fail; an empty
// name passes, and parse_section handles that case separately.
bool is_valid_name(std::string_view name)
{
    for (char ch : name)
        if (!((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_'))
            return false;
    return true;
}

// What the C library counts as white space, as stream extraction skips it.
bool is_space(char c)
{
    // Covers the space and the bytes from tab through CR (tab, LF, VT, FF, CR).
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int length_of(std::string_view text)
{
    // The "%.*s" precision argument is an int, so a view longer than INT_MAX is clamped rather
    // than converted to a negative precision.
    return static_cast<int>(std::min<size_t>(text.size(), INT_MAX));
}

// Backslash-n becomes a newline and backslash-quote a quote, in one pass;
// every other backslash stays.
std::string unescape(std::string_view value)
{
    // Without any backslash the value is copied unchanged, which skips the loop for most values.
    if (value.find('\\') == std::string_view::npos)
        return std::string(value);
    std::string result;
    result.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i)
    {
        // Traced on the text a\"b: the backslash-quote pair becomes one quote, giving a"b. A
        // backslash before t stays, so \t remains two bytes.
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

// Values with blanks or control bytes are quoted so that trimming keeps them
// whole; so are values holding "#" or '"', which would otherwise read back
// as the start of a comment or of a quoted part.
void append_value(std::string& out, const std::string& value)
{
    // Only these values get quotes and escapes; a value such as 800 is written bare.
    const bool quoted = std::any_of(value.begin(), value.end(),
                                    [](char c) { return is_trimmed(c) || c == '#' || c == '"'; });
    if (!quoted)
    {
        out += value;
        return;
    }
    out += '"';
    // Only newline and quote are escaped, the two sequences unescape turns back; other control
    // bytes are written raw between the quotes, where trimming cannot reach them.
    for (char c : value)
    {
        if (c == '\n')
            out += "\\n";
        else if (c == '"')
            out += "\\\"";
        else
            out += c;
    }
    out += '"';
}

// Each line of the comment gets "# "; empty lines keep just their break.
// CR, LF and CR LF each end a line and are written as they were.
void append_comment(std::string& out, const std::string& comment)
{
    // An empty comment writes nothing, not even a line break.
    if (comment.empty())
        return;
    size_t begin = 0;
    while (begin < comment.size())
    {
        // Traced on "a\r\n\nb": "# a" then CR LF, then the lone LF as an empty line, then "# b",
        // and finally the LF added after the loop.
        const size_t line_break = comment.find_first_of("\r\n", begin);
        const size_t text_end = line_break == std::string::npos ? comment.size() : line_break;
        if (text_end > begin)
        {
            out += "# ";
            out.append(comment, begin, text_end - begin);
        }
        if (line_break == std::string::npos)
            break;
        const bool crlf = comment[line_break] == '\r' && line_break + 1 < comment.size() &&
                          comment[line_break + 1] == '\n';
        const size_t break_length = crlf ? 2 : 1;
        out.append(comment, line_break, break_length);
        begin = line_break + break_length;
    }
    // Reaching here, the comment is non-empty, so at least text or a break was appended and
    // out.back() is valid.
    if (out.back() != '\n')
        out += '\n';
}

// Where the comment of a line starts: at its first "#", unless a quoted part
// comes first, in which case at the first "#" after the closing quote. False
// when a quote is never closed (a quote right after a backslash does not close).
bool find_comment_start(std::string_view line, size_t& comment_start)
{
    // Only the first quoted part is honoured; any "#" after its closing quote starts the comment,
    // even if another quote follows.
    size_t mark = 0;
    while (mark < line.size() && line[mark] != '#' && line[mark] != '"')
        ++mark;
    if (mark == line.size() || line[mark] == '#')
    {
        comment_start = mark == line.size() ? std::string_view::npos : mark;
        return true;
    }
    size_t closing = line.find('"', mark + 1);
    // Since closing is always greater than mark, closing - 1 is in range; the search skips each
    // quote preceded by a backslash.
    while (closing != std::string_view::npos && line[closing - 1] == '\\')
        closing = line.find('"', closing + 1);
    if (closing == std::string_view::npos)
        return false;
    comment_start = line.find('#', closing + 1);
    return true;
}

// Digits accumulate in 64 bits; once more would not fit, further digits of a
// fraction are ignored (they lie far below float precision) and further
// digits of an integer part only scale it, instead of wrapping around.
struct Digits
{
    // Holds the digits read so far as an integer; for a fraction, value / scale is the part after
    // the point, e.g. ".25" gives 25 / 100.
    uint64_t value = 0;
    uint64_t scale = 1;
    // Powers of ten for integer digits that no longer fit in value.
    long double overflow_factor = 1.0L;
    bool any = false;
};

void read_digits(const std::string& text, size_t& i, Digits& digits, bool fraction)
{
    // A value at or below this limit can take one more digit: value * 10 + 9 still fits in 64
    // bits.
    constexpr uint64_t k_limit = UINT64_MAX / 10 - 9;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        digits.any = true;
        // The scale is checked too, so a long fraction stops growing before scale * 10 could wrap.
        const bool fits = digits.value <= k_limit && digits.scale <= k_limit;
        if (fits)
        {
            digits.value = digits.value * 10 + static_cast<uint64_t>(text[i] - '0');
            if (fraction)
                digits.scale *= 10;
        }
        else if (!fraction)
        {
            // For a 25-digit integer, about the first 19 digits go into value and each of the
            // remaining digits multiplies this factor by 10.
            digits.overflow_factor *= 10.0L;
        }
    }
}

} // namespace

namespace {

// Up to this many entries a section is searched directly: cheaper than
// hashing, and no index to allocate for the small sections that most are.
constexpr size_t k_direct_search_limit = 16;

} // namespace

// Returns the entry's index or -1; the index map is non-empty only when the section holds more
// than k_direct_search_limit entries.
long Config_file::Section::position_of(std::string_view key) const
{
    if (m_index.empty())
    {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name == key)
                return static_cast<long>(i);
        return -1;
    }
    // The key is copied into a std::string because the lookup uses a std::string.
    const auto found = m_index.find(std::string(key));
    return found == m_index.end() ? -1 : static_cast<long>(found->second);
}

// Returns a reference into entries; a later append can reallocate the vector and invalidate it, so
// callers use it at once.
Config_file::Entry& Config_file::Section::append(std::string_view key)
{
    if (entries.empty())
        entries.reserve(k_direct_search_limit);
    entries.push_back(Entry{std::string(key), std::string(), std::string()});
    // Once an index exists it is kept current per entry; the 17th append builds it from scratch.
    if (!m_index.empty())
        m_index.emplace(entries.back().name, entries.size() - 1);
    else if (entries.size() > k_direct_search_limit)
        rebuild_index();
    return entries.back();
}

void Config_file::Section::erase(size_t position)
{
    // Erasing shifts every later position down by one, so an existing index is rebuilt rather than
    // patched.
    entries.erase(entries.begin() + static_cast<long>(position));
    if (!m_index.empty())
        rebuild_index();
}

void Config_file::Section::rebuild_index()
{
    // After the rebuild the index is empty again when the section has shrunk back to 16 entries or
    // fewer, and position_of returns to direct search.
    m_index.clear();
    if (entries.size() <= k_direct_search_limit)
        return;
    m_index.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        m_index.emplace(entries[i].name, i);
}

// Splits "window.width" into "window" and "width". Letters must be lowercase, and exactly one dot
// is allowed; "a.b.c" fails the last check. Every failure also records a refusal.
bool Config_file::split_address(const std::string& section_key, std::string& section, std::string& key)
{
    for (char ch : section_key)
        if (!DATA_CHECK((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '.'))
            return false;
    const size_t dot_position = section_key.find('.');
    if (!DATA_CHECK(dot_position != section_key.npos))
        return false;
    section = section_key.substr(0, dot_position);
    key = section_key.substr(dot_position + 1);
    // The outputs are already written when this final check fails.
    return DATA_CHECK(key.find_first_of( '.', 0 ) == section_key.npos);
}

Config_file::Section& Config_file::create_section(const std::string& name)
{
    // operator[] inserts a default section when the name is absent; an order of 0 is taken to mean
    // the section was just created this way.
    Section& section = m_sections[name];
    if (section.order == 0)
    {
        section.order = ++m_section_counter;
        section.name = name;
    }
    return section;
}

// Creates the section and the key when either is missing, so every reader built on it adds an
// empty entry for an absent address, which write_buffer then writes out.
Config_file::Entry* Config_file::create_entry(const std::string& section_key)
{
    std::string section_name;
    std::string key;
    if (!split_address(section_key, section_name, key))
        return nullptr;
    Section& section = create_section(section_name);
    const long position = section.position_of(key);
    return position >= 0 ? &section.entries[static_cast<size_t>(position)] : &section.append(key);
}

std::vector<const Config_file::Section*> Config_file::sections_in_order() const
{
    std::vector<const Section*> sections;
    sections.reserve(m_sections.size());
    for (const auto& named : m_sections)
        sections.push_back(&named.second);
    // m_sections is looked up by name; sorting by order restores the order in which sections were
    // first created or read.
    std::sort(sections.begin(), sections.end(),
              [](const Section* a, const Section* b) { return a->order < b->order; });
    return sections;
}

// Parsing adds to the existing sections without clearing them, so a section name already present
// is reported as used twice.
bool Config_file::read_buffer(const std::string& text)
{
    return parse(text);
}

// Returns false if any line failed, but keeps parsing the following lines. Only LF splits lines; a
// CR before it is trimmed from the content.
bool Config_file::parse(std::string_view text)
{
    bool clean = true;
    Parse_state state;
    size_t line_begin = 0;
    for (;;)
    {
        const size_t newline = text.find('\n', line_begin);
        const size_t line_end = newline == std::string_view::npos ? text.size() : newline;
        // Counted from the value Parse_state starts with, before the line is parsed, so log
        // messages name the current line.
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
    // A line with an unclosed quote is dropped entirely, and its comment is not collected either.
    if (!find_comment_start(line, comment_start))
    {
        LOG_CRITICAL("config_file", "line %d: missing quotation mark", state.line_number);
        return false;
    }
    // With no comment, comment_start is npos, and substr takes the whole line.
    const std::string_view content = trim(line.substr(0, comment_start));
    const std::string_view comment =
        comment_start == std::string_view::npos ? std::string_view() : line.substr(comment_start);

    // The name between the brackets is not trimmed, so "[ a ]" yields " a ", which fails
    // is_valid_name.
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
            // Drops the "#" and one following space, the form append_comment writes.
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
    // A repeated header is rejected rather than merged, and the entries below it are then rejected
    // because no section is open.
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
    // The string is cleared after the move because a moved-from string is left in a valid but
    // unspecified state.
    section.comment = std::move(state.pending_comment);
    state.pending_comment.clear();
    // Entries cannot be read into the section with the empty name.
    if (!name.empty())
        state.current = &section;
    return true;
}

bool Config_file::parse_entry(std::string_view content, Parse_state& state)
{
    // Only the first "=" splits, so a value may itself contain "=".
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
    // On a duplicate key the first entry keeps its value.
    if (state.current->position_of(key) >= 0)
    {
        LOG_CRITICAL("config_file", "line %d: key '%.*s' used twice in section '%s'", state.line_number,
                     length_of(key), key.data(), state.current->name.c_str());
        return false;
    }

    // The entry is added before the value is checked, so a bad quote leaves it in place and the
    // pending comment then passes to the next item.
    Entry& entry = state.current->append(key);
    std::string_view value = trim(content.substr(assignment + 1));
    // A value is treated as quoted only if it starts with a quote; unquoted values are unescaped
    // too.
    if (!value.empty() && value.front() == '"')
    {
        value.remove_prefix(1);
        // A lone quote leaves nothing after the prefix is removed and fails here as unclosed.
        if (value.empty() || value.back() != '"')
        {
            // The entry stays, with an empty value.
            LOG_CRITICAL("config_file", "line %d: missing quotation mark in key '%.*s'", state.line_number,
                         length_of(key), key.data());
            return false;
        }
        value.remove_suffix(1);
    }
    // The pending comment is taken only on success.
    entry.value = unescape(value);
    entry.comment = std::move(state.pending_comment);
    state.pending_comment.clear();
    return true;
}

std::string Config_file::write_buffer() const
{
    std::string out;
    for (const Section* section : sections_in_order())
    {
        // A blank line separates sections, unless the comment starts with one.
        if (!out.empty() && (section->comment.empty() || section->comment.front() != '\n'))
            out += '\n';
        append_comment(out, section->comment);
        out += '[';
        out += section->name;
        out += "]\n";
        for (const Entry& entry : section->entries)
        {
            append_comment(out, entry.comment);
            out += entry.name;
            out += '=';
            // Values are quoted and escaped so that parse_entry reads them back unchanged.
            append_value(out, entry.value);
            out += '\n';
        }
    }
    return out;
}

bool Config_file::write_file(const std::string& file_name) const
{
    // A false result from write_file_atomically becomes a refusal, which the caller can take.
    if (write_file_atomically(file_name, write_buffer()))
        return true;
    REFUSE("config_file", "failure on writing %s", file_name.c_str());
    return false;
}

// Unlike the getters below, this uses find and does not create anything.
bool Config_file::has_value(const std::string& section_key) const
{
    std::string section_name;
    std::string key;
    if (!split_address(section_key, section_name, key))
        return false;
    const auto section = m_sections.find(section_name);
    return section != m_sections.end() && section->second.position_of(key) >= 0;
}

// A missing address yields an empty string, and the empty entry is now created.
std::string Config_file::get_value(const std::string& section_key)
{
    const Entry* entry = create_entry(section_key);
    return entry ? entry->value : std::string();
}

// Accepts optional white space, then an optional sign, digits and trailing white space. "" and
// "abc" return 0 without a refusal; "12abc" refuses and returns 0.
int Config_file::get_value_int(const std::string& section_key)
{
    const Entry* entry = create_entry(section_key);
    if (!entry)
        return 0;
    const std::string& text = entry->value;

    size_t i = 0;
    while (i < text.size() && is_space(text[i]))
        ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    if (i == text.size() || text[i] < '0' || text[i] > '9')
        return 0;

    // Out-of-range numbers saturate, as stream extraction does.
    int64_t magnitude = 0;
    // The limit for negatives is 2147483648, so "-99999999999" saturates to INT_MIN, and
    // "99999999999" to INT_MAX.
    const int64_t limit = negative ? -static_cast<int64_t>(INT_MIN) : INT_MAX;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        magnitude = std::min(limit, magnitude * 10 + (text[i] - '0'));

    while (i < text.size() && is_space(text[i]))
        ++i;
    const std::string remainder = text.substr(i);
    // The REFUSE message is recorded first; the failing check that follows also logs, but refuse()
    // keeps only the first message per thread.
    if (!remainder.empty())
        REFUSE("config_file", "illegal content %s", section_key.c_str());
    if (!DATA_CHECK(remainder.empty()))
        return 0;
    return static_cast<int>(negative ? -magnitude : magnitude);
}

// Unlike the integer reader, this skips no white space, so " 1.5" refuses. For "1.5e2" the integer
// part is 1, the fraction 5/10, and the exponent 2, giving 150.
float Config_file::get_value_float(const std::string& section_key)
{
    const Entry* entry = create_entry(section_key);
    if (!entry)
        return 0.0f;
    const std::string& text = entry->value;

    size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    Digits integer;
    read_digits(text, i, integer, false);
    Digits fraction;
    if (i < text.size() && text[i] == '.')
        read_digits(text, ++i, fraction, true);
    bool negative_exponent = false;
    uint64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;
        negative_exponent = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ++i;
        // Saturates: far beyond any float's range the result no longer changes.
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            exponent = std::min<uint64_t>(exponent * 10 + static_cast<uint64_t>(text[i] - '0'), 1u << 20);
    }
    if (i != text.size())
    {
        REFUSE("config_file", "illegal content %s", section_key.c_str());
        return 0.0f;
    }

    // Traced on "12.25": 25/100 + 12 * 1 gives 12.25 in long double before narrowing to float.
    const long double mantissa = static_cast<long double>(fraction.value) / fraction.scale +
                                 static_cast<long double>(integer.value) * integer.overflow_factor;
    float result = static_cast<float>(mantissa);
    // One single-precision step per unit of the exponent; the steps end
    // early once the result is 0 or infinite and can no longer change.
    const float step = negative_exponent ? 0.1f : 10.0f;
    // An exponent is applied as repeated float multiplications by 10 or 0.1, which stop once the
    // result is 0 or infinite.
    for (uint64_t n = 0; n < exponent && result != 0.0f && std::isfinite(result); ++n)
        result *= step;
    // The sign is applied last, so "-0" yields negative zero.
    return negative ? -result : result;
}

bool Config_file::get_value_bool(const std::string& section_key)
{
    const Entry* entry = create_entry(section_key);
    if (!entry)
        return false;
    std::string lowered = entry->value;
    to_lower(lowered);
    // The comparison with "false" is made on the text after to_lower.
    if (lowered.empty() || lowered == "false")
        return false;

    // Read like an integer: only a number that is 0 makes the value false.
    size_t i = 0;
    while (i < lowered.size() && is_space(lowered[i]))
        ++i;
    if (i < lowered.size() && (lowered[i] == '-' || lowered[i] == '+'))
        ++i;
    const size_t digits_begin = i;
    while (i < lowered.size() && lowered[i] == '0')
        ++i;
    // A zero is one or more "0" digits not followed by another digit: "0", "-00" and "0x" are
    // false, while "007", "no" and "true" are true.
    const bool zero = i > digits_begin && (i == lowered.size() || lowered[i] < '0' || lowered[i] > '9');
    return !zero;
}

bool Config_file::set_value(const std::string& section_key, const std::string& value)
{
    Entry* entry = create_entry(section_key);
    if (!entry)
        return false;
    // An empty value is written back as "key=".
    entry->value = value;
    return true;
}

bool Config_file::set_value(const std::string& section_key, const char* value)
{
    // A null pointer is stored as an empty value.
    return set_value(section_key, std::string(value ? value : ""));
}

bool Config_file::set_value(const std::string& section_key, int value)
{
    return set_value(section_key, std::to_string(value));
}

bool Config_file::set_value(const std::string& section_key, float value)
{
    char text[32];
    // Six significant digits: 0.1f becomes "0.1" and 1e7f becomes "1e+07", which get_value_float
    // reads back, sign of the exponent included.
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return set_value(section_key, std::string(text, written.ptr));
}

bool Config_file::set_value(const std::string& section_key, bool value)
{
    // Both texts read back through get_value_bool: "false" matches its word and "true" is not a
    // zero number.
    return set_value(section_key, std::string(value ? "true" : "false"));
}

void Config_file::set_comment_section(const std::string& section, const std::string& comment)
{
    // Creates the section when it is absent, numbering it after all existing ones.
    create_section(section).comment = comment;
}

bool Config_file::set_comment_key(const std::string& section_key, const std::string& comment)
{
    Entry* entry = create_entry(section_key);
    if (!entry)
        return false;
    entry->comment = comment;
    return true;
}

bool Config_file::delete_section(const std::string& section)
{
    const auto iter = m_sections.find(section);
    // A missing section counts as a refusal, not a silent no-op.
    if (!DATA_CHECK(iter != m_sections.end()))
        return false;
    m_sections.erase(iter);
    return true;
}

bool Config_file::delete_key(const std::string& section_key)
{
    std::string section_name;
    std::string key;
    if (!split_address(section_key, section_name, key))
        return false;
    const auto iter = m_sections.find(section_name);
    if (!DATA_CHECK(iter != m_sections.end()))
        return false;
    // The index is used before erase shifts the later entries.
    const long key_index = iter->second.position_of(key);
    if (!DATA_CHECK(key_index != -1))
        return false;
    iter->second.erase(static_cast<size_t>(key_index));
    return true;
}

Stringvec Config_file::get_keys_of_section(const std::string& section)
{
    Stringvec keys;
    // For an absent section this creates it empty, and write_buffer then writes its header.
    for (const Entry& entry : create_section(section).entries)
        keys.push_back(entry.name);
    return keys;
}

Stringvec Config_file::get_sections() const
{
    Stringvec names;
    // Names come in creation or read order, not sorted by name.
    for (const Section* section : sections_in_order())
        names.push_back(section->name);
    return names;
}

bool Config_file::has_section(const std::string& section) const
{
    // Unlike get_keys_of_section, this creates no section.
    return m_sections.count(section) != 0;
}
