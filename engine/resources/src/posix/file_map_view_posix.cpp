#include "posix/file_map_view_posix.h"

#include <sys/mman.h>

File_map_view_posix::File_map_view_posix(void* base, size_t mapped_size, const void* data)
    : m_view_address(base), m_mapped_size(mapped_size), m_data(data)
{
}

File_map_view_posix::~File_map_view_posix()
{
    munmap(m_view_address, m_mapped_size);
}
