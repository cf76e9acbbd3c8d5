#include "hub/resource_mounts.h"

#include "archive_provider.h"
#include "core/system_info.h"
#include "filesystem_provider.h"
#include "resources.h"

namespace {

const char* const k_archive_extension = ".meta";
const char* const k_language_archive = "german";
const char* const k_language_directory = "./german";
const char* const k_language_prefix = "german/";
// At least three characters before the extension.
const size_t k_min_archive_name = 8;

} // namespace

Stringvec Resource_mounts::archive_names(const Stringvec& listing)
{
    const std::string extension = k_archive_extension;
    const std::string language_index = std::string(k_language_archive) + k_archive_extension;
    Stringvec names;
    for (const std::string& name : listing)
    {
        if (name.size() < k_min_archive_name || name == language_index ||
            name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
            continue;
        names.push_back(name.substr(0, name.size() - extension.size()));
    }
    return names;
}

Resource_mounts::Resource_mounts()
{
    Resources* resources = Resources::init_instance(true);
    m_root = std::make_unique<Filesystem_provider>(".");
    // The index databases of the archives are read through the registry, so
    // the game directory must serve them first.
    resources->add_resource_provider(m_root.get());

    for (const std::string& name : archive_names(System_info::list_files(".")))
    {
        auto archive = std::make_unique<Archive_provider>(name, "");
        // An index that cannot be read has been logged; the game runs on
        // without that archive.
        if (!archive->is_open())
            continue;
        resources->add_resource_provider(archive.get());
        m_providers.push_back(std::move(archive));
    }

    m_providers.push_back(std::make_unique<Filesystem_provider>(k_language_directory));
    resources->add_resource_provider(m_providers.back().get());

    if (System_info::file_exists(std::string(k_language_archive) + k_archive_extension))
    {
        auto language = std::make_unique<Archive_provider>(k_language_archive, k_language_prefix);
        if (language->is_open())
        {
            resources->add_resource_provider(language.get());
            m_providers.push_back(std::move(language));
        }
    }

    // Loose files in the game directory override everything.
    resources->remove_resource_provider(m_root.get());
    resources->add_resource_provider(m_root.get());
}

Resource_mounts::~Resource_mounts()
{
    Resources* resources = Resources::get_instance();
    resources->remove_resource_provider(m_root.get());
    m_root.reset();
    for (std::unique_ptr<Resource_provider>& provider : m_providers)
    {
        resources->remove_resource_provider(provider.get());
        provider.reset();
    }
    Resources::release();
}
