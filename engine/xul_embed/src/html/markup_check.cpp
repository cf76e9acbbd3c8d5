/*
 * Rejects a document before parsing if it is too large, is not well-formed UTF-8, or nests
 * elements or tables too deeply. check_document runs the size test first, then find_invalid_utf8,
 * then check_nesting. check_nesting walks the text once and keeps open element names in a Nesting
 * stack. That stack applies the end tags HTML implies, so the depth it measures follows the
 * parser's tree rather than the raw count of tags. Comments, declarations and the contents of
 * raw-text elements are jumped over and never read as tags.
 */
#include "html/markup_check.h"

#include <cstring>
#include <string>
#include <vector>

namespace Markup_check {

namespace {

bool is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_name_char(char c)
{
    return is_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_' || c == '.';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A linear string compare against each candidate; names reaching it are already lowercased by
// check_nesting.
bool one_of(const std::string& name, std::initializer_list<const char*> names)
{
    for (const char* candidate : names)
        if (name == candidate)
            return true;
    return false;
}

// Void elements have no end tag, so check_nesting never pushes them onto the stack.
bool is_void(const std::string& name)
{
    return one_of(name, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img",
                         "input", "keygen", "link", "meta", "param", "source", "track", "wbr"});
}

// After one of these opens, check_nesting skips straight to its end tag, so markup-looking text
// inside, such as "<div>" in a script, is never counted.
bool is_raw_text(const std::string& name)
{
    return one_of(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"});
}

// Elements whose start closes an open <p>.
bool closes_paragraph(const std::string& name)
{
    return one_of(name, {"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir",
                         "div", "dl", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3",
                         "h4", "h5", "h6", "header", "hgroup", "hr", "li", "dd", "dt", "main", "menu", "nav",
                         "ol", "p", "pre", "section", "summary", "table", "ul"});
}

// These stop a bounded close_implied search, so a <div> inside a table cell does not close a <p>
// that was opened outside the table.
bool is_scope_boundary(const std::string& name)
{
    return one_of(name, {"html", "table", "td", "th", "caption", "button", "object", "marquee", "applet",
                         "template"});
}

// A stack of open element names, innermost last, plus a count of open tables that pop_to keeps
// equal to the number of "table" entries.
class Nesting
{
public:
    // Closes the innermost open element named in `targets`, and everything
    // opened inside it, unless one of `stops` (or a scope boundary, when
    // `bounded`) lies between.
    void close_implied(std::initializer_list<const char*> targets, std::initializer_list<const char*> stops,
                       bool bounded)
    {
        // Searches from the innermost element outward. Example: with [ul, li, p] open,
        // close_implied({"p"}, {}, true) finds p on top and pops it, leaving [ul, li].
        for (size_t i = m_open.size(); i-- > 0;)
        {
            const std::string& name = m_open[i];
            if (one_of(name, targets))
            {
                pop_to(i);
                return;
            }
            if (one_of(name, stops) || (bounded && is_scope_boundary(name)))
                return;
        }
    }

    // Example "<ul><li><p>x<li>": the second li first closes the open p, then finds li before its
    // stop ul and pops it, leaving [ul], and then pushes li, giving [ul, li].
    void start(const std::string& name)
    {
        if (closes_paragraph(name))
            close_implied({"p"}, {}, true);
        if (name == "li")
            close_implied({"li"}, {"ul", "ol", "menu", "dir"}, true);
        else if (name == "dt" || name == "dd")
            close_implied({"dt", "dd"}, {"dl"}, true);
        else if (name == "tr")
            close_implied({"tr"}, {"table", "thead", "tbody", "tfoot"}, false);
        else if (name == "td" || name == "th")
            close_implied({"td", "th"}, {"tr", "table"}, false);
        else if (name == "thead" || name == "tbody" || name == "tfoot")
            close_implied({"thead", "tbody", "tfoot"}, {"table"}, false);
        else if (name == "option" || name == "optgroup")
            close_implied({"option"}, {"select", "datalist", "optgroup"}, false);
        m_open.push_back(name);
        if (name == "table")
            ++m_tables;
    }

    // An end tag with no open match changes nothing. A match pops it and everything opened inside
    // it: </div> with [div, span, b] open leaves the stack empty.
    void end(const std::string& name)
    {
        for (size_t i = m_open.size(); i-- > 0;)
            if (m_open[i] == name)
            {
                pop_to(i);
                return;
            }
    }

    int depth() const { return static_cast<int>(m_open.size()); }
    int tables() const { return m_tables; }

private:
    // Removes the entry at `index` and every entry above it, lowering m_tables for each "table" it
    // drops.
    void pop_to(size_t index)
    {
        while (m_open.size() > index)
        {
            if (m_open.back() == "table")
                --m_tables;
            m_open.pop_back();
        }
    }

    std::vector<std::string> m_open;
    int m_tables = 0;
};

// The position after the first match of `needle` (ASCII, case-insensitive)
// at or after `from`, or `size` when there is none.
size_t skip_past(const char* data, size_t size, size_t from, const char* needle)
{
    // Only the data is lowercased, so `needle` must already be lowercase. Every caller passes
    // "-->", ">" or "</" plus a lowercased name.
    const size_t length = std::strlen(needle);
    for (size_t i = from; i + length <= size; ++i)
    {
        size_t j = 0;
        while (j < length && lower(data[i + j]) == needle[j])
            ++j;
        if (j == length)
            return i + length;
    }
    // Running out of text returns `size`, so an unterminated comment or raw-text element ends the
    // scan there.
    return size;
}

} // namespace

size_t find_invalid_utf8(const char* data, size_t size)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    size_t i = 0;
    while (i < size)
    {
        // ASCII bytes pass one at a time. A lead byte fixes the sequence length and the smallest
        // code point that length may encode.
        const unsigned char c = p[i];
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        size_t length = 0;
        unsigned code = 0;
        unsigned minimum = 0;
        // 0x80–0xbf are continuation bytes and 0xc0–0xc1 could only start overlong two-byte forms,
        // so none of them may lead; leads of 0xf5 and above would exceed U+10FFFF.
        if (c >= 0xc2 && c <= 0xdf)
            length = 2, code = c & 0x1f, minimum = 0x80;
        else if (c >= 0xe0 && c <= 0xef)
            length = 3, code = c & 0x0f, minimum = 0x800;
        else if (c >= 0xf0 && c <= 0xf4)
            length = 4, code = c & 0x07, minimum = 0x10000;
        else
            return i;
        // A sequence cut off by the end of the text is reported at the offset of its lead byte.
        if (i + length > size)
            return i;
        for (size_t k = 1; k < length; ++k)
        {
            if ((p[i + k] & 0xc0) != 0x80)
                return i;
            code = code << 6 | (p[i + k] & 0x3f);
        }
        // E0 80 80 decodes to 0, below 0x800, so it is overlong. ED A0 80 decodes to 0xD800, a
        // surrogate. F4 90 80 80 decodes to 0x110000, past the top.
        if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return i;
        i += length;
    }
    return std::string::npos;
}

bool check_nesting(const char* data, size_t size, std::string& problem)
{
    Nesting nesting;
    size_t i = 0;
    while (i < size)
    {
        if (data[i] != '<')
        {
            // Plain text runs are skipped with memchr up to the next '<'. When no '<' is left, the
            // scan is done.
            const void* next = std::memchr(data + i, '<', size - i);
            if (!next)
                break;
            i = static_cast<size_t>(static_cast<const char*>(next) - data);
            continue;
        }
        // "<!--" needs four bytes, hence the bound i + 3 < size. The comment ends just past the
        // next "-->".
        if (i + 3 < size && data[i + 1] == '!' && data[i + 2] == '-' && data[i + 3] == '-')
        {
            i = skip_past(data, size, i + 4, "-->");
            continue;
        }
        // Doctypes, other declarations and processing instructions end at the first '>'.
        if (i + 1 < size && (data[i + 1] == '!' || data[i + 1] == '?'))
        {
            i = skip_past(data, size, i + 2, ">");
            continue;
        }
        const bool closing = i + 1 < size && data[i + 1] == '/';
        size_t name_start = i + (closing ? 2 : 1);
        // A '<', or "</", not followed by a letter is text, as in "a < b", so the scan moves on by
        // one byte.
        if (name_start >= size || !is_letter(data[name_start]))
        {
            ++i;
            continue;
        }
        size_t name_end = name_start;
        std::string name;
        while (name_end < size && is_name_char(data[name_end]))
            name += lower(data[name_end++]);
        // The rest of the tag, with attribute values in quotes.
        size_t j = name_end;
        char quote = 0;
        bool self_closed = false;
        // Tracks quotes so that a '>' inside an attribute value, as in title="a>b", does not end
        // the tag.
        for (; j < size; ++j)
        {
            const char c = data[j];
            if (quote)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
            {
                // Only a '/' directly before '>' self-closes, as in <div/>. The name's own end is
                // excluded, so "</>" is never read as self-closing.
                self_closed = j > name_end && data[j - 1] == '/';
                break;
            }
        }
        // A tag with no '>' runs to the end of the text, which ends the scan.
        i = j < size ? j + 1 : size;
        if (closing)
        {
            nesting.end(name);
            continue;
        }
        if (is_void(name) || self_closed)
            continue;
        nesting.start(name);
        // Limits are checked after each push: the 257th element open at once fails, and so does
        // the ninth open table.
        if (nesting.depth() > k_max_element_depth)
        {
            problem = "elements nest deeper than " + std::to_string(k_max_element_depth);
            return false;
        }
        if (nesting.tables() > k_max_table_depth)
        {
            problem = "tables nest deeper than " + std::to_string(k_max_table_depth);
            return false;
        }
        if (is_raw_text(name))
        {
            // Its text is not markup: on to its end tag.
            const std::string end = "</" + name;
            // For <script> this moves to "</script" and then past its '>'. end() then pops the
            // script that start() pushed, so raw text never adds depth.
            i = skip_past(data, size, i, end.c_str());
            i = skip_past(data, size, i, ">");
            nesting.end(name);
        }
    }
    return true;
}

// Size is checked first so the two linear scans only ever run over at most k_max_document_bytes.
bool check_document(const std::string& text, std::string& problem)
{
    if (text.size() > k_max_document_bytes)
    {
        problem = "is larger than 1 MiB (" + std::to_string(text.size()) + " bytes)";
        return false;
    }
    const size_t bad = find_invalid_utf8(text.data(), text.size());
    if (bad != std::string::npos)
    {
        problem = "is not UTF-8 (invalid byte at offset " + std::to_string(bad) + ")";
        return false;
    }
    if (!check_nesting(text.data(), text.size(), problem))
        return false;
    return true;
}

} // namespace Markup_check
