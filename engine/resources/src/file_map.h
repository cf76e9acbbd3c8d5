#pragma once

#include "file_map_view.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// One file opened read-only and mapped into memory, from which windows
// (views) are handed out.
class File_map
{
public:
    // Opens and maps the file (UTF-8 path). Null when it is missing, not a
    // regular file or cannot be opened (quietly: the caller decides whether
    // that is worth a log), or cannot be mapped (logged).
    static std::unique_ptr<File_map> create(const std::string& path);

    virtual ~File_map() = default;

    // The file's size when it was opened; windows must lie inside it.
    virtual int64_t get_size() const = 0;

    // A window of `size` (> 0) bytes starting at `offset`, which need not lie
    // on any alignment. The window stays valid after the map is destroyed.
    virtual std::unique_ptr<File_map_view> create_view(int64_t offset, size_t size) = 0;
};
