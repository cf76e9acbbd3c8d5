/*
 * Serves files below a root directory as resources. Ids that could leave the root are rejected.
 * Lookups map whole files, and pattern searches walk the directory tree recursively, starting from
 * the pattern's fixed directory prefix.
 */
#include "filesystem_provider.h"

#include "core/assertion.h"
#include "core/system_info.h"
#include "file_map.h"
#include "filesystem_resource.h"
#include "shell_pattern.h"

namespace {

// True when joining `relative` under a directory cannot name anything
// outside it.
bool stays_inside(const std::string& relative)
{
    if (relative.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    // The loop uses <= so that the last component, or an empty id, is also checked. For example,
    // "a/../b" yields "a", "..", "b" and is refused, while "a..b" passes.
    while (start <= relative.size())
    {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        if (relative.compare(start, end - start, "..") == 0)
            return false;
        // Once end reaches size, start exceeds size and the loop ends.
        start = end + 1;
    }
    return true;
}

// The pattern's directory part before its first wildcard: "effects/*.fx"
// gives "effects", a pattern without "/" there gives "".
std::string search_base(const std::string& pattern)
{
    std::string base = pattern.substr(0, pattern.find_first_of("*?["));
    const size_t slash = base.rfind('/');
    base.resize(slash == std::string::npos ? 0 : slash);
    return base;
}

} // namespace

std::unique_ptr<Filesystem_resource> Filesystem_resource::create(const std::string& id,
                                                                 const std::string& directory)
{
    const std::string path = directory + "/" + id;
    std::unique_ptr<File_map> map = File_map::create(path);
    if (!map)
    {
        // A missing file is the registry's to report; one that exists but
        // cannot be opened is worth a line of its own.
        if (System_info::file_exists(path))
            REFUSE("resource", "failure on opening file %s", path.c_str());
        return nullptr;
    }
    const int64_t size = map->get_size();
    // An empty file gets no view, because create_view needs a size above zero.
    std::unique_ptr<File_map_view> view = size > 0 ? map->create_view(0, static_cast<size_t>(size)) : nullptr;
    return std::make_unique<Filesystem_resource>(id, std::move(view), size);
}

Filesystem_provider::Filesystem_provider(std::string directory) : m_directory(std::move(directory))
{
}

bool Filesystem_provider::has_resource(const std::string& id)
{
    return stays_inside(id) && System_info::file_exists(m_directory + "/" + id);
}

std::unique_ptr<Resource> Filesystem_provider::get_resource(const std::string& id)
{
    if (!stays_inside(id))
        return nullptr;
    return Filesystem_resource::create(id, m_directory);
}

Stringvec Filesystem_provider::find_resources(const std::string& pattern)
{
    Stringvec found;
    const std::string base = search_base(pattern);
    if (stays_inside(base))
        search(base, pattern, found);
    return found;
}

void Filesystem_provider::search(const std::string& relative, const std::string& pattern, Stringvec& found) const
{
    const std::string directory = m_directory + "/" + relative;
    if (!System_info::directory_exists(directory))
        return;
    for (const std::string& name : System_info::list_files(directory))
    {
        // Skipping these entries keeps the recursion from climbing back up or looping forever.
        if (name == "." || name == "..")
            continue;
        // Candidates are built as relative + "/" + name, so a root search with base "" yields ids
        // such as "/a.fx". The pattern is matched against that whole path.
        const std::string candidate = relative + "/" + name;
        const std::string path = directory + "/" + name;
        if (System_info::directory_exists(path))
            search(candidate, pattern, found);
        else if (shell_pattern_match(pattern, candidate) && System_info::file_exists(path))
            found.push_back(candidate);
    }
}
