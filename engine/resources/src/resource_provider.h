#pragma once

#include "core/string_utils.h"
#include "resource.h"

#include <memory>
#include <string>

// A source of resources (a directory, an archive). Ids use "/" separators and
// are relative to the provider's root.
class Resource_provider
{
public:
    virtual ~Resource_provider() = default;

    virtual int get_revision() = 0;
    virtual Stringvec find_resources(const std::string& pattern) = 0;
    // A new resource owned by the caller, or null when the provider lacks the id.
    virtual std::unique_ptr<Resource> get_resource(const std::string& id) = 0;
    virtual bool has_resource(const std::string& id) = 0;
};
