#pragma once

#include "filesystem_provider.h"
#include "resources.h"

#include <string>

// A resource registry serving the files of one directory for the life of the
// object.
class Directory_registry
{
public:
    explicit Directory_registry(const std::string& directory) : m_provider(directory)
    {
        Resources::init_instance(false)->add_resource_provider(&m_provider);
    }
    ~Directory_registry()
    {
        Resources::get_instance()->remove_resource_provider(&m_provider);
        Resources::release();
    }
    Directory_registry(const Directory_registry&) = delete;
    Directory_registry& operator=(const Directory_registry&) = delete;

private:
    Filesystem_provider m_provider;
};
