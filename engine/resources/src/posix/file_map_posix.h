#pragma once

#include "file_map.h"

#include <string>

// A file descriptor kept open so that windows of the file can be mapped on
// demand. Mappings start on the page size, the system's mapping granularity.
class File_map_posix : public File_map
{
public:
    // Takes over an open descriptor of a regular file of `size` bytes.
    File_map_posix(int file, int64_t size, std::string path);
    ~File_map_posix() override;

    File_map_posix(const File_map_posix&) = delete;
    File_map_posix& operator=(const File_map_posix&) = delete;

    int64_t get_size() const override { return m_size; }
    std::unique_ptr<File_map_view> create_view(int64_t offset, size_t size) override;

private:
    int m_file;
    int64_t m_size;
    int64_t m_granularity;
    std::string m_path;
};
