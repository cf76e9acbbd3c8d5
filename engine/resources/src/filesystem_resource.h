#pragma once

#include "mapped_resource.h"

#include <memory>
#include <string>

// A whole file below a directory provider's root, mapped once.
class Filesystem_resource : public Mapped_resource
{
public:
    // Maps directory + "/" + id. Null when there is no such file (quietly)
    // or it cannot be opened or mapped (logged).
    static std::unique_ptr<Filesystem_resource> create(const std::string& id, const std::string& directory);

    Filesystem_resource(std::string id, std::unique_ptr<File_map_view> view, int64_t size)
        : Mapped_resource(std::move(id), std::move(view), size)
    {
    }
};
