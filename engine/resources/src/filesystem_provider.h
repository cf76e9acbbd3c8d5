#pragma once

#include "resource_provider.h"

#include <string>

// Serves the files below a directory; a resource id is a path relative to
// it. Ids that could leave the directory (a ".." component, a NUL byte) are
// never served. An id with a leading "/" still names a file below the
// directory, as the ids listed for root patterns do ("/a.fx").
class Filesystem_provider : public Resource_provider
{
public:
    // `directory` without a trailing separator, e.g. "." or "./german".
    explicit Filesystem_provider(std::string directory);

    int get_revision() override { return 0; }
    // Depth-first search below the pattern's fixed directory part, in listing
    // order; see shell_pattern_match for the pattern language.
    Stringvec find_resources(const std::string& pattern) override;
    std::unique_ptr<Resource> get_resource(const std::string& id) override;
    bool has_resource(const std::string& id) override;

private:
    void search(const std::string& relative, const std::string& pattern, Stringvec& found) const;

    std::string m_directory;
};
