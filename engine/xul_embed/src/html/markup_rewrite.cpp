/*
 * Rewrites the start tags of elements whose id appears in a change map and copies everything else
 * byte for byte. One pass finds each start tag, reads its name and attributes into Attribute
 * records, and looks up its first id attribute after plain_value decodes it. A matching tag is
 * rebuilt from its kept attributes plus the changed ones. The untouched text between rebuilt tags
 * is copied in spans tracked by `copied`. Comments and the contents of raw-text elements are
 * jumped over, so tag-like text inside them is never rewritten.
 */
#include "html/markup_rewrite.h"

#include "html/text_entities.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_raw_text(const std::string& name)
{
    return name == "script" || name == "style" || name == "textarea" || name == "title" || name == "xmp" ||
           name == "iframe" || name == "noembed" || name == "noframes";
}

// Decodes the entities a quoted attribute value may hold that matter for
// comparing ids: the value as the parser will see it, for plain ids.
std::string plain_value(const std::string& value)
{
    // A value without '&' is returned as it is. Otherwise only these five entities are decoded:
    // "a&amp;b" becomes "a&b", while "&copy;" stays as written.
    if (value.find('&') == std::string::npos)
        return value;
    std::string out;
    for (size_t i = 0; i < value.size(); ++i)
    {
        static const std::pair<const char*, char> entities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
        bool replaced = false;
        for (const auto& entity : entities)
            if (value.compare(i, std::strlen(entity.first), entity.first) == 0)
            {
                out += entity.second;
                // One less than the entity's length, because the loop's ++i steps past its last
                // character.
                i += std::strlen(entity.first) - 1;
                replaced = true;
                break;
            }
        if (!replaced)
            out += value[i];
    }
    return out;
}

// `name` is lowercased; `value` is the text without its quotes, and is what plain_value decodes
// for the id lookup.
struct Attribute
{
    std::string name;
    std::string text; // as written, quotes included; empty without a value
    std::string value;
};

// Only the text is lowercased, so `needle` must be lowercase; the one caller passes "</" plus a
// lowercased name.
size_t find_ci(const std::string& text, size_t from, const std::string& needle)
{
    for (size_t i = from; i + needle.size() <= text.size(); ++i)
    {
        size_t j = 0;
        while (j < needle.size() && lower(text[i + j]) == needle[j])
            ++j;
        if (j == needle.size())
            return i;
    }
    return std::string::npos;
}

} // namespace

std::string rewrite_attributes(const std::string& html, const Attribute_changes& changes)
{
    // With nothing to change, the text comes back as an unchanged copy.
    if (changes.empty())
        return html;
    std::string out;
    out.reserve(html.size() + 256);
    size_t copied = 0;
    size_t i = 0;
    const size_t size = html.size();
    while ((i = html.find('<', i)) != std::string::npos)
    {
        // An unterminated comment runs to the end, so nothing after it is rewritten.
        if (html.compare(i, 4, "<!--") == 0)
        {
            const size_t end = html.find("-->", i + 4);
            i = end == std::string::npos ? size : end + 3;
            continue;
        }
        const size_t name_start = i + 1;
        // A '<' followed by a non-letter is stepped past by one byte. This covers end tags,
        // "<!DOCTYPE" and a stray '<', so end tags are never rewritten.
        if (name_start >= size || !((html[name_start] >= 'a' && html[name_start] <= 'z') ||
                                    (html[name_start] >= 'A' && html[name_start] <= 'Z')))
        {
            ++i;
            continue;
        }
        size_t j = name_start;
        std::string name;
        while (j < size && !is_space(html[j]) && html[j] != '>' && html[j] != '/')
            name += lower(html[j++]);
        std::vector<Attribute> attributes;
        bool self_closed = false;
        while (j < size)
        {
            while (j < size && is_space(html[j]))
                ++j;
            if (j >= size)
                break;
            if (html[j] == '>')
                break;
            // A lone '/' is skipped. The tag counts as self-closed only when the '/' sits directly
            // before '>'.
            if (html[j] == '/')
            {
                self_closed = j + 1 < size && html[j + 1] == '>';
                ++j;
                continue;
            }
            Attribute attribute;
            // An attribute name stops before "/>", so in <img alt/> the name is "alt" and the tag
            // still self-closes.
            while (j < size && !is_space(html[j]) && html[j] != '=' && html[j] != '>' &&
                   !(html[j] == '/' && j + 1 < size && html[j + 1] == '>'))
                attribute.name += lower(html[j++]);
            size_t k = j;
            while (k < size && is_space(html[k]))
                ++k;
            if (k < size && html[k] == '=')
            {
                ++k;
                while (k < size && is_space(html[k]))
                    ++k;
                const size_t value_start = k;
                // A quoted value runs to the matching quote. An unclosed quote takes the rest of
                // the text.
                if (k < size && (html[k] == '"' || html[k] == '\''))
                {
                    const char quote = html[k];
                    const size_t close = html.find(quote, k + 1);
                    k = close == std::string::npos ? size : close + 1;
                    attribute.value = html.substr(value_start + 1, (k - 1) - (value_start + 1));
                }
                else
                {
                    while (k < size && !is_space(html[k]) && html[k] != '>')
                        ++k;
                    attribute.value = html.substr(value_start, k - value_start);
                }
                // `text` keeps the quotes, so kept attributes are written back exactly as they
                // were, for example class='a b'.
                attribute.text = html.substr(value_start, k - value_start);
                j = k;
            }
            // A character that cannot start a name, such as a stray '=' or a quote, is stepped
            // over so the loop always moves forward.
            if (attribute.name.empty())
                ++j;
            else
                attributes.push_back(std::move(attribute));
        }
        const size_t tag_end = j < size ? j + 1 : size;

        const std::map<std::string, Attribute_change>* change = nullptr;
        // Only the tag's first id attribute is looked up; later ones are ignored.
        for (const Attribute& attribute : attributes)
            if (attribute.name == "id")
            {
                const auto found = changes.find(plain_value(attribute.value));
                if (found != changes.end())
                    change = &found->second;
                break;
            }
        if (change)
        {
            // Flushes the unchanged text from the end of the last rebuilt tag up to this tag's
            // '<'.
            out.append(html, copied, i - copied);
            std::string tag = "<" + name;
            for (const Attribute& attribute : attributes)
            {
                // Every attribute named in the change is dropped here, including duplicates and
                // removed ones; the changed ones are added again below.
                if (change->count(attribute.name))
                    continue;
                tag += " " + attribute.name;
                if (!attribute.text.empty())
                    tag += "=" + attribute.text;
            }
            // Changed attributes go last, in the map's order, which is sorted by name, and are
            // double-quoted and escaped. Example: <div id="x" class="a" title="t"> with class set
            // to "b" and title removed becomes <div id="x" class="b">.
            for (const auto& entry : *change)
                if (!entry.second.removed)
                    tag += " " + entry.first + "=\"" + Text_entities::escape(entry.second.value) + "\"";
            tag += self_closed ? "/>" : ">";
            out += tag;
            copied = tag_end;
        }
        i = tag_end;
        // For raw-text elements `i` moves to the start of "</name", so their contents are never
        // scanned. An element with no end tag takes the rest of the text.
        if (is_raw_text(name) && !self_closed)
        {
            const size_t end = find_ci(html, i, "</" + name);
            i = end == std::string::npos ? size : end;
        }
    }
    // Copies whatever follows the last rebuilt tag.
    out.append(html, copied, std::string::npos);
    return out;
}
