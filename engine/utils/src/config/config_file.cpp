// The sections and entries in memory: addresses, typed values, changes and
// writing the text back. Reading the text is in config_file_parser.cpp; the
// readers that consult the resource registry are in config_file_resources.cpp,
// so that tools and fuzzers can use the format without the registry.

#include "config/config_file.h"

#include "config/config_file_blank.h"
#include "core/assertion.h"
#include "core/atomic_file.h"
#include "core/log.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace {

// What the C library counts as white space, as stream extraction skips it.
bool is_space(char c)
{
    // The range '\t'..'\r' covers tab, LF, VT, FF and CR. Other control bytes and bytes from 0x80
    // up are not skipped here, unlike with is_config_blank.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Values with blanks or control bytes are quoted so that trimming keeps them
// whole; so are values holding "#" or '"', which would otherwise read back
// as the start of a comment or of a quoted part.
void append_value(std::string& out, const std::string& value)
{
    // A value holding a newline is quoted because the newline is a blank. Its newline is then
    // written as backslash-n, so the entry stays on one line.
    const bool quoted = std::any_of(value.begin(), value.end(),
                                    [](char c) { return is_config_blank(c) || c == '#' || c == '"'; });
    if (!quoted)
    {
        out += value;
        return;
    }
    // Only newline and quote are escaped, matching the two sequences unescape restores when
    // reading. Any other backslash is written as it is.
    out += '"';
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
    // An empty comment writes nothing at all, not even an empty line.
    if (comment.empty())
        return;
    size_t begin = 0;
    while (begin < comment.size())
    {
        const size_t line_break = comment.find_first_of("\r\n", begin);
        const size_t text_end = line_break == std::string::npos ? comment.size() : line_break;
        // An empty line, from two breaks in a row, gets no "# " and reads back as an empty line of
        // the pending comment.
        if (text_end > begin)
        {
            out += "# ";
            out.append(comment, begin, text_end - begin);
        }
        if (line_break == std::string::npos)
            break;
        // A CR at the very end, or one followed by anything but LF, is a one-byte break of its
        // own. Example: "a\r\nb" writes "# a\r\n# b" and then a final "\n".
        const bool crlf = comment[line_break] == '\r' && line_break + 1 < comment.size() &&
                          comment[line_break + 1] == '\n';
        const size_t break_length = crlf ? 2 : 1;
        out.append(comment, line_break, break_length);
        begin = line_break + break_length;
    }
    // out is not empty here, since the non-empty comment wrote text or a break. This makes the
    // header or entry that follows start a line of its own.
    if (out.back() != '\n')
        out += '\n';
}

// Digits accumulate in 64 bits; once more would not fit, further digits of a
// fraction are ignored (they lie far below float precision) and further
// digits of an integer part only scale it, instead of wrapping around.
struct Digits
{
    // value holds the digits kept so far. For a fraction, scale grows tenfold per kept digit, so
    // value / scale is the fraction read.
    uint64_t value = 0;
    uint64_t scale = 1;
    // Multiplies an integer part whose later digits did not fit, so value * overflow_factor keeps
    // its magnitude.
    long double overflow_factor = 1.0L;
    bool any = false;
};

void read_digits(const std::string& text, size_t& i, Digits& digits, bool fraction)
{
    // Below this limit, both value * 10 + 9 and scale * 10 stay within 64 bits.
    constexpr uint64_t k_limit = UINT64_MAX / 10 - 9;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        digits.any = true;
        // A fraction stops taking digits as soon as either value or scale reaches the limit. This
        // keeps value / scale a consistent prefix of the digits.
        const bool fits = digits.value <= k_limit && digits.scale <= k_limit;
        if (fits)
        {
            digits.value = digits.value * 10 + static_cast<uint64_t>(text[i] - '0');
            if (fraction)
                digits.scale *= 10;
        }
        else if (!fraction)
        {
            // Example: an integer part of 25 digits keeps the digits that fit and multiplies the
            // factor by 10 for each further one.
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

long Config_file::Section::position_of(std::string_view key) const
{
    // The index is empty while the section holds at most k_direct_search_limit entries, since
    // rebuild_index fills it only above that. Small sections are therefore searched in order.
    if (m_index.empty())
    {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name == key)
                return static_cast<long>(i);
        return -1;
    }
    // The key is copied into a std::string because the map's lookup takes its own key type.
    const auto found = m_index.find(std::string(key));
    return found == m_index.end() ? -1 : static_cast<long>(found->second);
}

Config_file::Entry& Config_file::Section::append(std::string_view key)
{
    if (entries.empty())
        entries.reserve(k_direct_search_limit);
    entries.push_back(Entry{std::string(key), std::string(), std::string()});
    // Once the index exists, each new entry is added to it at once. The entry after the sixteenth
    // triggers the first full build.
    if (!m_index.empty())
        m_index.emplace(entries.back().name, entries.size() - 1);
    else if (entries.size() > k_direct_search_limit)
        rebuild_index();
    return entries.back();
}

void Config_file::Section::erase(size_t position)
{
    entries.erase(entries.begin() + static_cast<long>(position));
    // Erasing shifts the position of every later entry, so the stored positions have to be
    // recomputed. The rebuild also drops the index once the section is small again.
    if (!m_index.empty())
        rebuild_index();
}

void Config_file::Section::rebuild_index()
{
    m_index.clear();
    if (entries.size() <= k_direct_search_limit)
        return;
    m_index.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        m_index.emplace(entries[i].name, i);
}

bool Config_file::split_address(const std::string& section_key, std::string& section, std::string& key)
{
    // Only a-z, 0-9, "_" and the dot pass. Any other byte fails the check and refuses the whole
    // address.
    for (char ch : section_key)
        if (!DATA_CHECK((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '.'))
            return false;
    const size_t dot_position = section_key.find('.');
    if (!DATA_CHECK(dot_position != section_key.npos))
        return false;
    section = section_key.substr(0, dot_position);
    key = section_key.substr(dot_position + 1);
    // Example: "graphics.width" gives "graphics" and "width". "a.b.c" splits at its first dot into
    // "a" and "b.c" and is refused, because the key still holds a dot.
    return DATA_CHECK(key.find_first_of( '.', 0 ) == section_key.npos);
}

Config_file::Section& Config_file::create_section(const std::string& name)
{
    // operator[] default-constructs a missing section with order 0, so 0 marks one created just
    // now. The pre-increment makes real orders start at 1.
    Section& section = m_sections[name];
    if (section.order == 0)
    {
        section.order = ++m_section_counter;
        section.name = name;
    }
    return section;
}

Config_file::Entry* Config_file::create_entry(const std::string& section_key)
{
    std::string section_name;
    std::string key;
    if (!split_address(section_key, section_name, key))
        return nullptr;
    Section& section = create_section(section_name);
    const long position = section.position_of(key);
    // A missing key is appended with an empty value and comment. This is how the getters come to
    // create what they read.
    return position >= 0 ? &section.entries[static_cast<size_t>(position)] : &section.append(key);
}

std::vector<const Config_file::Section*> Config_file::sections_in_order() const
{
    std::vector<const Section*> sections;
    sections.reserve(m_sections.size());
    for (const auto& named : m_sections)
        sections.push_back(&named.second);
    // m_sections is ordered by name. Sorting by order restores the order in which the sections
    // were created, for output and get_sections.
    std::sort(sections.begin(), sections.end(),
              [](const Section* a, const Section* b) { return a->order < b->order; });
    return sections;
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
            // The value goes through append_value, so its quoting matches what the parser reads
            // back.
            append_value(out, entry.value);
            out += '\n';
        }
    }
    return out;
}

bool Config_file::write_file(const std::string& file_name) const
{
    if (write_file_atomically(file_name, write_buffer()))
        return true;
    REFUSE("config_file", "failure on writing %s", file_name.c_str());
    return false;
}

bool Config_file::has_value(const std::string& section_key) const
{
    std::string section_name;
    std::string key;
    if (!split_address(section_key, section_name, key))
        return false;
    // find rather than create_section, so asking never adds a section or an entry, unlike the
    // getters.
    const auto section = m_sections.find(section_name);
    return section != m_sections.end() && section->second.position_of(key) >= 0;
}

std::string Config_file::get_value(const std::string& section_key)
{
    // Even a missing entry is created here, so a later write_buffer holds a "key=" line for it.
    const Entry* entry = create_entry(section_key);
    return entry ? entry->value : std::string();
}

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
    // For a negative number the limit is 2147483648, so INT_MIN itself is reachable, and capping
    // at each step keeps magnitude within int64_t. Example: "-99999999999" yields INT_MIN and
    // "3000000000" yields INT_MAX.
    const int64_t limit = negative ? -static_cast<int64_t>(INT_MIN) : INT_MAX;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        magnitude = std::min(limit, magnitude * 10 + (text[i] - '0'));

    while (i < text.size() && is_space(text[i]))
        ++i;
    // Example: " 42 " yields 42, while "42abc" leaves "abc", which is logged and yields 0.
    const std::string remainder = text.substr(i);
    if (!remainder.empty())
        REFUSE("config_file", "illegal content %s", section_key.c_str());
    if (!DATA_CHECK(remainder.empty()))
        return 0;
    return static_cast<int>(negative ? -magnitude : magnitude);
}

float Config_file::get_value_float(const std::string& section_key)
{
    const Entry* entry = create_entry(section_key);
    if (!entry)
        return 0.0f;
    const std::string& text = entry->value;

    size_t i = 0;
    // There is no blank skipping, so " 1.5" stops at its first byte and is refused below.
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

    // Example: "12.5e2" has integer 12 and fraction 5 / 10, so the mantissa is 12.5; two steps of
    // 10 then give 1250.
    const long double mantissa = static_cast<long double>(fraction.value) / fraction.scale +
                                 static_cast<long double>(integer.value) * integer.overflow_factor;
    float result = static_cast<float>(mantissa);
    // One single-precision step per unit of the exponent; the steps end
    // early once the result is 0 or infinite and can no longer change.
    const float step = negative_exponent ? 0.1f : 10.0f;
    // The loop stops once the result is 0 or infinite, as further steps would not change it.
    for (uint64_t n = 0; n < exponent && result != 0.0f && std::isfinite(result); ++n)
        result *= step;
    return negative ? -result : result;
}

bool Config_file::get_value_bool(const std::string& section_key)
{
    const Entry* entry = create_entry(section_key);
    if (!entry)
        return false;
    std::string lowered = entry->value;
    to_lower(lowered);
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
    // Example: "0", "-00" and "0x1" are false, since their zeros are followed by the end or a
    // non-digit. "01", "abc" and "no" are true.
    const bool zero = i > digits_begin && (i == lowered.size() || lowered[i] < '0' || lowered[i] > '9');
    return !zero;
}

bool Config_file::set_value(const std::string& section_key, const std::string& value)
{
    Entry* entry = create_entry(section_key);
    if (!entry)
        return false;
    entry->value = value;
    return true;
}

bool Config_file::set_value(const std::string& section_key, const char* value)
{
    // A null pointer is stored as the empty value.
    return set_value(section_key, std::string(value ? value : ""));
}

bool Config_file::set_value(const std::string& section_key, int value)
{
    return set_value(section_key, std::to_string(value));
}

bool Config_file::set_value(const std::string& section_key, float value)
{
    char text[32];
    // general with precision 6 writes 0.1f as "0.1" and 1e10f as "1e+10"; 32 bytes hold any float
    // in that form.
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return set_value(section_key, std::string(text, written.ptr));
}

bool Config_file::set_value(const std::string& section_key, bool value)
{
    return set_value(section_key, std::string(value ? "true" : "false"));
}

void Config_file::set_comment_section(const std::string& section, const std::string& comment)
{
    // create_section does not check the name, so any text can become a section here.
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
    if (!DATA_CHECK(iter != m_sections.end()))
        return false;
    // Erasing the map node drops the section's entries with it. m_section_counter is left alone,
    // so later sections still sort after earlier ones.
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
    const long key_index = iter->second.position_of(key);
    if (!DATA_CHECK(key_index != -1))
        return false;
    iter->second.erase(static_cast<size_t>(key_index));
    return true;
}

Stringvec Config_file::get_keys_of_section(const std::string& section)
{
    Stringvec keys;
    // A missing section is created empty, so this call also changes what get_sections and
    // has_section report.
    for (const Entry& entry : create_section(section).entries)
        keys.push_back(entry.name);
    return keys;
}

Stringvec Config_file::get_sections() const
{
    Stringvec names;
    for (const Section* section : sections_in_order())
        names.push_back(section->name);
    return names;
}

bool Config_file::has_section(const std::string& section) const
{
    // Counts only existing sections and creates nothing.
    return m_sections.count(section) != 0;
}
