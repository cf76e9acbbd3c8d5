/*
 * Copies a registered resource's bytes into a string, giving an empty string for a zero-size or
 * data-less resource and false only when the resource is missing.
 */
#include "effects/resource_text.h"

#include "resources.h"

bool read_resource_text(const std::string& id, std::string& text)
{
    std::unique_ptr<Resource> resource = Resources::get_instance()->get_resource(id);
    if (!resource)
        return false;
    const int64_t size = resource->get_size();
    const void* data = size > 0 ? resource->get_data() : nullptr;
    text.assign(data ? static_cast<const char*>(data) : "", data ? size_t(size) : 0);
    return true;
}
