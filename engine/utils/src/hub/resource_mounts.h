#pragma once

#include "core/string_utils.h"

#include <memory>
#include <vector>

class Resource_provider;

// The game's data, mounted into a new resource registry for the life of the
// object. Everything is relative to the working directory, the game
// directory. The resulting precedence, highest first: loose files in the game
// directory; the language archive german.meta (its ids under "german/");
// the directory german/; the other archives, the one listed last first.
class Resource_mounts
{
public:
    // Creates the registry (with the SQLite file layer) and mounts the data.
    Resource_mounts();
    // Unmounts and destroys the providers (the game directory first, then
    // the others in the order they were created) and then the registry.
    ~Resource_mounts();

    Resource_mounts(const Resource_mounts&) = delete;
    Resource_mounts& operator=(const Resource_mounts&) = delete;

    // The ordinary archives among the names of a directory listing, without
    // their ".meta", in listing order: names of at least 8 characters that
    // end in ".meta" (case-sensitive), except the language archive.
    static Stringvec archive_names(const Stringvec& listing);

private:
    std::unique_ptr<Resource_provider> m_root;
    // Archives, the directory german/, then the language archive if present.
    std::vector<std::unique_ptr<Resource_provider>> m_providers;
};
