#pragma once

#include "file_map_view.h"

#include <cstddef>
#include <memory>

// A read-only mapping of a whole file, unmapped when the last user lets go.
class Posix_mapping
{
public:
    Posix_mapping(void* base, size_t size) : m_base(base), m_size(size) {}
    ~Posix_mapping();

    Posix_mapping(const Posix_mapping&) = delete;
    Posix_mapping& operator=(const Posix_mapping&) = delete;

    const unsigned char* get_base() const { return static_cast<const unsigned char*>(m_base); }

private:
    void* m_base;
    size_t m_size;
};

// A window into a file's mapping; it keeps the mapping alive, so it stays
// valid after its File_map is gone.
class File_map_view_posix : public File_map_view
{
public:
    File_map_view_posix(std::shared_ptr<const Posix_mapping> mapping, const void* data)
        : m_mapping(std::move(mapping)), m_data(data)
    {
    }

    const void* get_data() const override { return m_data; }

private:
    std::shared_ptr<const Posix_mapping> m_mapping;
    const void* m_data;
};
