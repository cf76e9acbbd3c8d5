/*
 * Replaces dotted text-id entities in document source with looked-up texts escaped for HTML, and
 * escapes plain text. substitute scans for each '&' and asks text_id_length whether a dotted id
 * closed by ';' follows. The source between matches is copied unchanged, so only the looked-up
 * texts are escaped.
 */
#include "html/text_entities.h"

namespace Text_entities {

namespace {

bool is_id_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The length of a text id with at least one dot (parts of letters, digits
// and underscores) starting at `from`, up to the closing ';', or 0.
size_t text_id_length(const std::string& source, size_t from)
{
    size_t i = from;
    bool dotted = false;
    bool part = false;
    for (; i < source.size(); ++i)
    {
        const char c = source[i];
        if (is_id_char(c))
            part = true;
        else if (c == '.' && part)
            dotted = true, part = false;
        else
            break;
    }
    // A dot must separate two non-empty parts, and the last part must run up to the ';'.
    // "menu.new_game;" gives 13, while "amp;", "a..b;" and "a.b.;" give 0.
    if (i < source.size() && source[i] == ';' && dotted && part)
        return i - from;
    return 0;
}

} // namespace

std::string escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string substitute(const std::string& source, const std::function<std::string(const std::string&)>& lookup)
{
    std::string out;
    size_t copied = 0;
    for (size_t amp = source.find('&'); amp != std::string::npos; amp = source.find('&', amp + 1))
    {
        const size_t length = text_id_length(source, amp + 1);
        if (!length)
            continue;
        out.append(source, copied, amp - copied);
        out += escape(lookup(source.substr(amp + 1, length)));
        // copied moves past the ';' and amp to just before it, so the next search starts after the
        // entity: "&a.b;" at 0 gives copied 5.
        copied = amp + 1 + length + 1;
        amp = copied - 1;
    }
    // When nothing was replaced, the source comes back as it is.
    if (copied == 0)
        return source;
    out.append(source, copied, std::string::npos);
    return out;
}

} // namespace Text_entities
