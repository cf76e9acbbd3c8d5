#pragma once

#include "mapped_resource.h"

#include <memory>
#include <string>

// One resource of an archive: its own window of a data file that the
// archive provider keeps open. The id includes the archive's prefix.
class Archive_resource : public Mapped_resource
{
public:
    Archive_resource(std::string full_id, std::unique_ptr<File_map_view> view, int64_t size)
        : Mapped_resource(std::move(full_id), std::move(view), size)
    {
    }
};
