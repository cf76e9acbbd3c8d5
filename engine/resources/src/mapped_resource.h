#pragma once

#include "file_map_view.h"
#include "resource.h"

#include <cstdint>
#include <memory>
#include <string>

// The resource contract over one mapped byte range, shared by every resource
// kind: the bytes are read and exposed in place, never copied.
class Mapped_resource : public Resource
{
public:
    // `view` holds exactly `size` bytes; it is null for an empty resource.
    Mapped_resource(std::string id, std::unique_ptr<File_map_view> view, int64_t size);

    int64_t seek(int64_t offset, int origin) override;
    size_t read(void* buffer, size_t count) override;
    const void* get_data(bool flag = true) override;
    int64_t get_size() const override { return m_size; }
    bool eof() override { return m_end; }
    void set_priority(long priority) override { m_priority = priority; }

    const std::string& get_id() const { return m_id; }

private:
    std::unique_ptr<File_map_view> m_view;
    const unsigned char* m_data;
    std::string m_id;
    int64_t m_size;
    int64_t m_position = 0;
    bool m_end = false;
    long m_priority = 1; // stored for scripts; the engine itself never reads it
};
