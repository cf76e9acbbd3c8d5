/*
 * Keeps the one registry instance and a list of borrowed provider pointers, and answers lookups by
 * asking the providers in turn. init_instance must come first and release ends the instance.
 * get_resource and has_resource search newest first, while find_resources merges the matches of
 * every provider.
 */
#include "resources.h"

#include "core/assertion.h"
#include "sqlite_file_layer.h"

#include <algorithm>
#include <unordered_set>

Resources* Resources::m_resources = nullptr;

Resources* Resources::init_instance(bool install_file_layer)
{
    ENGINE_ASSERT(m_resources == NULL);
    // The layer is installed before the instance exists, and until the instance exists the layer's
    // opens fail.
    if (install_file_layer)
        install_sqlite_file_layer();
    m_resources = new Resources();
    return m_resources;
}

Resources* Resources::get_instance()
{
    ENGINE_ASSERT(m_resources != NULL);
    return m_resources;
}

void Resources::release()
{
    delete m_resources;
    // Nulled so that find_instance reports no registry and init_instance may run again.
    m_resources = nullptr;
}

Resources::~Resources() = default;

void Resources::add_resource_provider(Resource_provider* provider)
{
    m_providers.push_back(provider);
}

void Resources::remove_resource_provider(Resource_provider* provider)
{
    const auto found = std::find(m_providers.begin(), m_providers.end(), provider);
    // When a provider was added twice, only its first entry is removed.
    if (found != m_providers.end())
        m_providers.erase(found);
}

Stringvec Resources::find_resources(const std::string& pattern)
{
    Stringvec result;
    std::unordered_set<std::string> seen;
    for (Resource_provider* provider : m_providers)
        for (std::string& id : provider->find_resources(pattern))
            if (seen.insert(id).second)
                result.push_back(std::move(id));
    return result;
}

bool Resources::has_resource(const std::string& id)
{
    return std::any_of(m_providers.rbegin(), m_providers.rend(),
                       [&](Resource_provider* provider) { return provider->has_resource(id); });
}

std::unique_ptr<Resource> Resources::get_resource(const std::string& id)
{
    // A provider that returns null is skipped, so an older provider can still serve the id.
    for (auto provider = m_providers.rbegin(); provider != m_providers.rend(); ++provider)
        if (std::unique_ptr<Resource> resource = (*provider)->get_resource(id))
            return resource;
    // Logged only after every provider has returned null.
    REFUSE("resource", "failure on providing resource, %s does not exist", id.c_str());
    return nullptr;
}
