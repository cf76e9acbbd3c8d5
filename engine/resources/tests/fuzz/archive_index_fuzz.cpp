// An archive's index database, read through the engine's own SQLite file
// layer: the bytes are served by the registry as the index of an archive in
// a folder of its own, and the archive provider opens it, reads its revision
// and looks up and opens what it indexes in the data file beside it.
// Whatever the index holds, a resource served must lie inside the data file.

#include "archive_provider.h"
#include "memory_provider.h"
#include "resource.h"
#include "resources.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr size_t k_data_file_size = 4096;
Memory_provider* g_files = nullptr;
std::string g_archive; // the archive's path without extension

void remove_data_file()
{
    std::remove((g_archive + ".d000").c_str());
    std::remove(g_archive.substr(0, g_archive.rfind('/')).c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::freopen("/dev/null", "w", stdout);
    char folder[] = "/tmp/archive-index-fuzz-XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    g_archive = std::string(folder) + "/fuzz";
    FILE* data = std::fopen((g_archive + ".d000").c_str(), "wb");
    for (size_t i = 0; data && i < k_data_file_size; ++i)
        std::fputc(static_cast<int>(i * 7 % 251), data);
    if (!data || std::fclose(data) != 0)
        std::abort();
    std::atexit(remove_data_file);
    Resources* resources = Resources::init_instance(true);
    g_files = new Memory_provider;
    resources->add_resource_provider(g_files);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_files->add(g_archive + ".meta", std::string(reinterpret_cast<const char*>(data), size));
    Archive_provider archive(g_archive, "");
    if (!archive.is_open())
        return 0;
    archive.get_revision();
    const Stringvec ids = archive.find_resources("*");
    for (size_t i = 0; i < ids.size() && i < 64; ++i)
    {
        archive.has_resource(ids[i]);
        std::unique_ptr<Resource> resource = archive.get_resource(ids[i]);
        if (!resource)
            continue;
        const int64_t length = resource->get_size();
        if (length < 0 || length > static_cast<int64_t>(k_data_file_size))
            __builtin_trap();
        char buffer[64];
        resource->seek(length / 2, Resource::RES_SEEK_SET);
        resource->read(buffer, sizeof buffer);
        if (length > 0)
        {
            const volatile char last = static_cast<const char*>(resource->get_data(true))[length - 1];
            (void)last;
        }
    }
    archive.find_resources("a_?%");
    return 0;
}
