#include "posix/file_map_posix.h"

#include "core/assertion.h"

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
    // Non-blocking, so that a FIFO in the game's folders cannot stall the
    // open; it is then refused as not a regular file.
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0)
        return nullptr;
    struct stat info;
    if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode))
    {
        close(file);
        return nullptr;
    }
    const size_t size = static_cast<size_t>(info.st_size);
    std::shared_ptr<const Posix_mapping> mapping;
    if (size > 0)
    {
        void* base = mmap(nullptr, size, PROT_READ, MAP_SHARED, file, 0);
        if (base == MAP_FAILED)
        {
            REFUSE("resource", "failure on mapping %s: %s", path.c_str(), std::strerror(errno));
            close(file);
            return nullptr;
        }
        mapping = std::make_shared<const Posix_mapping>(base, size);
    }
    // The mapping keeps the file's pages; the descriptor is not needed any more.
    close(file);
    return std::make_unique<File_map_posix>(std::move(mapping), static_cast<int64_t>(info.st_size));
}

std::unique_ptr<File_map_view> File_map_posix::create_view(int64_t offset, size_t size)
{
    ENGINE_ASSERT(size > 0 && offset >= 0 && offset <= m_size && size <= static_cast<uint64_t>(m_size - offset));
    return std::make_unique<File_map_view_posix>(m_mapping, m_mapping->get_base() + offset);
}
