/*
 * Flattens an effect file and the files it includes into one list of lines, each paired with the
 * file index and 1-based line it came from. expand_includes resets the output and runs one
 * Expander. Its expand walks a text line by line, hands each include directive to include_file,
 * and recurses into the text the loader returns. The chain of open names, the set of names already
 * included and the byte count are shared by the whole recursion, so the limits and the
 * include-once rule apply to the effect as a whole. The first error stops everything and leaves
 * its message in the caller's string.
 */
#include "effects/effect_preprocessor.h"

#include "core/string_utils.h"

#include <set>

namespace {

const int k_max_depth = 16;
const size_t k_max_bytes = 8u << 20;

class Expander
{
public:
    Expander(const Effect_include_loader& include, Expanded_source& expanded, std::string& error)
        : m_include(include), m_expanded(expanded), m_error(error)
    {
    }

    bool expand(const std::string& file, const std::string& text, std::vector<std::string>& chain)
    {
        // chain holds the files open above this one, so the top file sees 0; a file reached with
        // more than k_max_depth names in the chain fails before it is recorded.
        if (chain.size() > size_t(k_max_depth))
            return fail(str_format("%s: includes nested deeper than %d files", file.c_str(), k_max_depth));
        const int file_index = int(m_expanded.files.size());
        m_expanded.files.push_back(file);
        chain.push_back(file);

        size_t start = 0;
        int line_number = 1;
        // The <= lets an empty text, or the empty tail after a final newline, still give one line:
        // "a\nb" gives two lines, and "a\n" gives "a" and an empty line.
        while (start <= text.size())
        {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();

            std::string name;
            const int directive = parse_include(line, name);
            if (directive < 0)
                return fail(str_format("%s:%d: malformed #include", file.c_str(), line_number));
            if (directive > 0)
            {
                // The included lines are appended before this emptied directive line, so in the
                // output they come in front of it.
                if (!include_file(file, line_number, name, chain))
                    return false;
                // Keep the line count of the including file: the directive
                // line itself becomes empty.
                line.clear();
            }
            // The +1 counts the newline each line will carry, summed over all files, against 8 <<
            // 20 = 8388608 bytes.
            m_bytes += line.size() + 1;
            if (m_bytes > k_max_bytes)
                return fail(str_format("%s: effect source larger than %zu bytes", file.c_str(), k_max_bytes));
            m_expanded.lines.push_back(std::move(line));
            m_expanded.origins.push_back(Source_location{file_index, line_number});

            if (end == text.size())
                break;
            start = end + 1;
            ++line_number;
        }
        chain.pop_back();
        return true;
    }

private:
    // 1 with the name for an include line, 0 for any other line, -1 for an
    // include line without a quoted name.
    static int parse_include(const std::string& line, std::string& name)
    {
        size_t i = line.find_first_not_of(" \t");
        // compare reads at most 8 characters, so "#incl" is an ordinary line, while "#includes"
        // matches and then fails below because 's' is neither a quote nor '<'.
        if (i == std::string::npos || line.compare(i, 8, "#include") != 0)
            return 0;
        i = line.find_first_not_of(" \t", i + 8);
        if (i == std::string::npos || (line[i] != '"' && line[i] != '<'))
            return -1;
        const char close = line[i] == '"' ? '"' : '>';
        const size_t end = line.find(close, i + 1);
        if (end == std::string::npos || end == i + 1)
            return -1;
        name = line.substr(i + 1, end - i - 1);
        return 1;
    }

    bool include_file(const std::string& file, int line_number, const std::string& name,
                      std::vector<std::string>& chain)
    {
        // The cycle test comes before the include-once test, so naming a file that is still open
        // is an error instead of a silent skip.
        for (const std::string& open : chain)
            if (open == name)
                return fail(str_format("%s:%d: #include \"%s\" includes itself", file.c_str(), line_number,
                                       name.c_str()));
        // A name seen before returns true with nothing expanded, leaving only the blank directive
        // line.
        if (!m_included.insert(name).second)
            return true;
        std::string content;
        if (!m_include || !m_include(name, content))
            return fail(str_format("%s:%d: cannot open include file \"%s\"", file.c_str(), line_number,
                                   name.c_str()));
        return expand(name, content, chain);
    }

    bool fail(const std::string& message)
    {
        m_error = message;
        return false;
    }

    const Effect_include_loader& m_include;
    Expanded_source& m_expanded;
    std::string& m_error;
    size_t m_bytes = 0;
    std::set<std::string> m_included;
};

} // namespace

bool expand_includes(const std::string& file, const std::string& text, const Effect_include_loader& include,
                     Expanded_source& expanded, std::string& error)
{
    expanded = Expanded_source();
    std::vector<std::string> chain;
    Expander expander(include, expanded, error);
    return expander.expand(file, text, chain);
}
