/*
 * Unmaps a whole-file mapping when its last shared owner destroys it.
 */
#include "posix/file_map_view_posix.h"

#include <sys/mman.h>

Posix_mapping::~Posix_mapping()
{
    munmap(m_base, m_size);
}
