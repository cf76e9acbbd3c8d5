// The loaders of Area_map and Heightmap that read through the resource
// registry. Kept apart from the file formats so that the parsers link
// without the registry.

#include "core/assertion.h"
#include "maps/area_map.h"
#include "maps/heightmap.h"
#include "resources.h"

#include <memory>

namespace {

// The resource, or null (logged) without a registry or without the id.
std::unique_ptr<Resource> open_map_resource(const std::string& resource_id)
{
    Resources* resources = Resources::find_instance();
    if (!resources)
    {
        REFUSE("assert", "Assertion failed! (%s).", "m_resources != NULL");
        return nullptr;
    }
    return resources->get_resource(resource_id);
}

size_t data_size(Resource& resource, const void* data)
{
    return data ? static_cast<size_t>(resource.get_size()) : 0;
}

} // namespace

bool Area_map::load_area_file(const std::string& resource_id)
{
    const std::unique_ptr<Resource> resource = open_map_resource(resource_id);
    if (!resource)
        return false;
    const void* data = resource->get_data();
    return read_area_file(data, data_size(*resource, data));
}

bool Area_map::load_area_map(const std::string& resource_id, bool)
{
    const std::unique_ptr<Resource> resource = open_map_resource(resource_id);
    if (!resource)
        return false;
    const void* data = resource->get_data();
    return read_area_map(data, data_size(*resource, data));
}

bool Heightmap::load_heightmap(const std::string& resource_id, bool)
{
    const std::unique_ptr<Resource> resource = open_map_resource(resource_id);
    if (!resource)
        return false;
    const void* data = resource->get_data();
    return read_heightmap(data, data_size(*resource, data));
}
