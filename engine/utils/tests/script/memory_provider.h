/*
 * Serves test resources from an in-memory map of id to content. find_resources matches every id
 * for "*", or else one exact id. get_resource hands out a new stream over a copy of the content,
 * each stream with its own position. The revision is fixed at 0.
 */
#pragma once

#include "resource_provider.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

// A resource provider that serves ids from a map, for tests that need a few
// resources without files on disk.
class Memory_provider : public Resource_provider
{
public:
    // Adding an existing id replaces its content.
    void add(const std::string& id, const std::string& content) { m_resources[id] = content; }

    int get_revision() override { return 0; }

    Stringvec find_resources(const std::string& pattern) override
    {
        Stringvec ids;
        // The map is ordered, so ids come back sorted.
        for (const auto& resource : m_resources)
            if (pattern == "*" || resource.first == pattern)
                ids.push_back(resource.first);
        return ids;
    }

    std::unique_ptr<Resource> get_resource(const std::string& id) override
    {
        const auto found = m_resources.find(id);
        if (found == m_resources.end())
            return nullptr;
        return std::make_unique<Memory_resource>(found->second);
    }

    bool has_resource(const std::string& id) override { return m_resources.count(id) != 0; }

private:
    class Memory_resource : public Resource
    {
    public:
        explicit Memory_resource(std::string data) : m_data(std::move(data)) {}

        // Clamps the position to [0, size] and reports eof once the target is at or past the end.
        // The return value is how far past the end the target fell. For a 10-byte resource,
        // seeking 3 from the end leaves the position at 10 and returns 3. An unknown origin keeps
        // the current position.
        int64_t seek(int64_t offset, int origin) override
        {
            const int64_t size = get_size();
            int64_t target = m_position;
            if (origin == RES_SEEK_SET)
                target = offset;
            else if (origin == RES_SEEK_CUR)
                target = m_position + offset;
            else if (origin == RES_SEEK_END)
                target = size + offset;
            target = std::max<int64_t>(target, 0);
            m_eof = target >= size;
            m_position = std::min(target, size);
            return target > size ? target - size : 0;
        }

        size_t read(void* buffer, size_t count) override
        {
            // The position never exceeds the size, so left cannot underflow.
            const size_t left = m_data.size() - static_cast<size_t>(m_position);
            const size_t copied = std::min(count, left);
            std::copy_n(m_data.data() + m_position, copied, static_cast<char*>(buffer));
            m_position += static_cast<int64_t>(copied);
            m_eof = true;
            return copied;
        }

        // Empty content gives nullptr rather than a pointer to an empty buffer.
        const void* get_data(bool) override { return m_data.empty() ? nullptr : m_data.data(); }
        int64_t get_size() const override { return static_cast<int64_t>(m_data.size()); }
        bool eof() override { return m_eof; }
        void set_priority(long) override {}

    private:
        std::string m_data;
        int64_t m_position = 0;
        bool m_eof = false;
    };

    std::map<std::string, std::string> m_resources;
};
