/*
 * Turns a reference found in a document into a relative path under the same root as the document.
 * It refuses anything that could point elsewhere: references with a scheme, absolute paths,
 * backslashes, and ".." that climbs above the root. resolve drops any query and fragment, trims
 * whitespace, joins the reference to the base's directory, and normalizes the segments, giving its
 * reason in `reason` when it refuses.
 */
#include "html/resource_urls.h"

#include <vector>

namespace Resource_urls {

namespace {

bool has_scheme(const std::string& url)
{
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    for (size_t i = 0; i < colon; ++i)
    {
        const char c = url[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return false;
    }
    return true;
}

} // namespace

bool resolve(const std::string& base, const std::string& url, std::string& resolved, std::string& reason)
{
    std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t first = path.find_first_not_of(" \t\r\n");
    const size_t last = path.find_last_not_of(" \t\r\n");
    path = first == std::string::npos ? std::string() : path.substr(first, last - first + 1);
    if (path.empty())
    {
        reason = "an empty reference";
        return false;
    }
    if (has_scheme(path))
    {
        reason = "another scheme";
        return false;
    }
    if (path[0] == '/' || path[0] == '\\')
    {
        reason = "an absolute path";
        return false;
    }
    if (path.find('\\') != std::string::npos)
    {
        reason = "a backslash";
        return false;
    }
    // The base's directory is everything through its last '/'. Example: base "docs/a.html" and
    // "../img/b.png" join to "docs/../img/b.png", which normalizes to "img/b.png".
    const size_t slash = base.rfind('/');
    const std::string joined = (slash == std::string::npos ? std::string() : base.substr(0, slash + 1)) + path;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= joined.size())
    {
        const size_t end = joined.find('/', start);
        const std::string part = joined.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..")
        {
            if (parts.empty())
            {
                reason = "\"..\" above the root";
                return false;
            }
            parts.pop_back();
        }
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // A reference that resolves to the root itself, such as "./" with base "a.html", names no
    // resource and is refused.
    if (parts.empty())
    {
        reason = "no resource";
        return false;
    }
    resolved.clear();
    for (const std::string& part : parts)
        resolved += (resolved.empty() ? "" : "/") + part;
    return true;
}

} // namespace Resource_urls
