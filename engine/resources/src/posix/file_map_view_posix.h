#pragma once

#include "file_map_view.h"

#include <cstddef>

class File_map_view_posix : public File_map_view
{
public:
    // Takes over the mapping [base, base + mapped_size); `data` points into it.
    File_map_view_posix(void* base, size_t mapped_size, const void* data);
    ~File_map_view_posix() override;

    File_map_view_posix(const File_map_view_posix&) = delete;
    File_map_view_posix& operator=(const File_map_view_posix&) = delete;

    const void* get_data() const override { return m_data; }

private:
    void* m_view_address;
    size_t m_mapped_size;
    const void* m_data;
};
