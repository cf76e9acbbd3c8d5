#pragma once

#include "file_map.h"
#include "posix/file_map_view_posix.h"

#include <memory>

// The whole file mapped once; views are windows into that one mapping.
//
// With a 64-bit address space there is no reason to map windows one by one:
// a mapping per view would cost two system calls and fresh page faults for
// every resource, and a process may hold only so many mappings (the kernel's
// vm.max_map_count), which would cap the number of live resources.
class File_map_posix : public File_map
{
public:
    // `mapping` is null for an empty file.
    File_map_posix(std::shared_ptr<const Posix_mapping> mapping, int64_t size)
        : m_mapping(std::move(mapping)), m_size(size)
    {
    }

    int64_t get_size() const override { return m_size; }
    std::unique_ptr<File_map_view> create_view(int64_t offset, size_t size) override;

private:
    std::shared_ptr<const Posix_mapping> m_mapping;
    int64_t m_size;
};
