#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A read-only, seekable view of one resource's bytes that can also expose all
// of them as one contiguous block.
class Resource
{
public:
    enum Seek_origin
    {
        RES_SEEK_SET = 0,
        RES_SEEK_CUR = 1,
        RES_SEEK_END = 2
    };

    virtual ~Resource() = default;

    // Moves the position. Returns 0 when the new position lies inside the
    // data; otherwise clamps it to the end, sets the end flag and returns how
    // far the requested position lay beyond the end.
    virtual int64_t seek(int64_t offset, int origin) = 0;
    // Copies up to `count` bytes from the position and always sets the end flag.
    virtual size_t read(void* buffer, size_t count) = 0;
    // The whole resource, valid until the resource is destroyed; null when empty.
    virtual const void* get_data(bool flag = true) = 0;
    virtual int64_t get_size() const = 0;
    virtual bool eof() = 0;
    virtual void set_priority(long priority) = 0;
};
