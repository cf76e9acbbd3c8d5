#pragma once

#include "resource.h"
#include "resource_provider.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The process-wide registry of resource providers. Lookups go from the most
// recently added provider backwards, so a later provider shadows earlier ones.
// The registry never owns its providers.
class Resources
{
public:
    // Creates the registry. With `install_file_layer`, SQLite also gets the
    // registry's read-only file layer, so that archive index databases are
    // opened as resources.
    static Resources* init_instance(bool install_file_layer = true);
    static Resources* get_instance();
    // The instance, or null when there is none (for code that may run
    // outside the registry's life, such as the SQLite file layer).
    static Resources* find_instance() { return m_resources; }
    static void release();

    virtual ~Resources();

    void add_resource_provider(Resource_provider* provider);
    void remove_resource_provider(Resource_provider* provider);
    const std::vector<Resource_provider*>& get_resource_providers() const { return m_providers; }

    // Every id matching the pattern, once each, at the position of its first
    // occurrence in provider order (first added first).
    Stringvec find_resources(const std::string& pattern);
    bool has_resource(const std::string& id);
    // The resource from the last provider that has it; a missing id is logged
    // and refused (null).
    std::unique_ptr<Resource> get_resource(const std::string& id);
    void set_preload_cache_size(int64_t size) { m_preload_cache_size = size; }

private:
    Resources() = default;

    static Resources* m_resources;
    std::vector<Resource_provider*> m_providers;
    int64_t m_preload_cache_size = 0;
};
