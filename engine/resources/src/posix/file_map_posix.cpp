#include "posix/file_map_posix.h"

#include "assertion.h"
#include "posix/file_map_view_posix.h"
#include "system_info.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

std::unique_ptr<File_map> File_map::create(const std::string& path)
{
    if (path.find('\0') != std::string::npos)
        return nullptr;
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return nullptr;
    struct stat info;
    if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode))
    {
        close(file);
        return nullptr;
    }
    return std::make_unique<File_map_posix>(file, static_cast<int64_t>(info.st_size), path);
}

File_map_posix::File_map_posix(int file, int64_t size, std::string path)
    : m_file(file), m_size(size), m_granularity(System_info::get_memory_page_size()), m_path(std::move(path))
{
}

File_map_posix::~File_map_posix()
{
    close(m_file);
}

std::unique_ptr<File_map_view> File_map_posix::create_view(int64_t offset, size_t size)
{
    ENGINE_ASSERT(size > 0 && offset >= 0 && offset <= m_size && size <= static_cast<uint64_t>(m_size - offset));

    const int64_t misalignment = offset % m_granularity;
    const size_t mapped_size = size + static_cast<size_t>(misalignment);
    void* base = mmap(nullptr, mapped_size, PROT_READ, MAP_SHARED, m_file, offset - misalignment);
    if (base == MAP_FAILED)
    {
        REFUSE("resource", "failure on mapping %zu bytes at %lld of %s: %s", size, static_cast<long long>(offset),
               m_path.c_str(), std::strerror(errno));
        return nullptr;
    }
    return std::make_unique<File_map_view_posix>(base, mapped_size, static_cast<const char*>(base) + misalignment);
}
