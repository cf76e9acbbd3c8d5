// Model files read through the resource registry, their external buffers
// and pictures resources beside them.

#include "models/model_file.h"

#include "models/model_material.h"
#include "resources.h"

namespace {

bool read_resource_beside(const std::string& name, std::vector<uint8_t>& data, void* user_data)
{
    // user_data is the folder of the model being read; names are joined to it with "/", or used as
    // given when the model has no folder.
    const std::string& folder = *static_cast<const std::string*>(user_data);
    const std::string id = folder.empty() ? name : folder + "/" + name;
    Resources* resources = Resources::find_instance();
    if (!resources || !resources->has_resource(id))
        return false;
    std::unique_ptr<Resource> resource = resources->get_resource(id);
    if (!resource)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(resource->get_data());
    // A resource with no bytes is accepted only when its size is zero, which gives empty data.
    if (!bytes && resource->get_size() > 0)
        return false;
    data.assign(bytes, bytes + resource->get_size());
    return true;
}

} // namespace

std::unique_ptr<Model_file> Model_file::read_resource(const std::string& resource_id, std::string& error)
{
    Resources* resources = Resources::find_instance();
    if (!resources || !resources->has_resource(resource_id))
    {
        error = "the resource does not exist";
        return nullptr;
    }
    std::unique_ptr<Resource> resource = resources->get_resource(resource_id);
    if (!resource)
    {
        error = "the resource cannot be opened";
        return nullptr;
    }
    // folder is passed by address, so it is valid only while read_memory runs; the resource also
    // stays open until then, holding the bytes being parsed.
    std::string folder = model_folder(resource_id);
    return read_memory(resource->get_data(), static_cast<size_t>(resource->get_size()), read_resource_beside, &folder,
                       error);
}

