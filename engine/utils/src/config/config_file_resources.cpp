// The readers of Config_file that consult the resource registry: resources,
// and files on disk, which must not shadow a resource. Kept apart from the
// format so that the parser links without the registry.

#include "config/config_file.h"

#include "core/assertion.h"
#include "core/log.h"
#include "resources.h"

#include <cstdio>

Config_file::Config_file(const std::string& resource_name)
{
    read_resource(resource_name);
}

bool Config_file::read_file(const std::string& config_filename)
{
    // Without a registry (tools) no resource can be shadowed.
    if (Resources::find_instance() && !DATA_CHECK(! Resources::get_instance()->has_resource( config_filename )))
        return false;

    FILE* file = std::fopen(config_filename.c_str(), "rb");
    std::string text;
    bool complete = file != nullptr;
    if (file)
    {
        char chunk[4096];
        size_t count;
        while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            text.append(chunk, count);
        complete = !std::ferror(file);
        std::fclose(file);
    }
    if (!complete)
    {
        REFUSE("config_file", "failure on reading %s", config_filename.c_str());
        return false;
    }
    parse(text);
    return true;
}

bool Config_file::read_resource(const std::string& resource_name)
{
    Resources* resources = Resources::find_instance();
    if (!DATA_CHECK(resources))
        return false;
    const std::unique_ptr<Resource> resource = resources->get_resource(resource_name);
    if (!resource)
        return false;
    const char* data = static_cast<const char*>(resource->get_data());
    parse(std::string_view(data, data ? static_cast<size_t>(resource->get_size()) : 0));
    return true;
}
