// Volumes from the resource registry; the parser builds without it.

#include "lighting/irradiance_volume.h"

#include "resources.h"

bool Irradiance_volume::load(const std::string& resource_id)
{
    clear();
    std::unique_ptr<Resource> resource = Resources::get_instance()->get_resource(resource_id);
    if (!resource)
        return false;
    return read(resource->get_data(), size_t(resource->get_size()), resource_id);
}
