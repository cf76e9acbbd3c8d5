#pragma once

#include <cstddef>
#include <cstdint>

// What a signal handler may use to build and write text: no allocation, no
// locks, no stdio. Text that does not fit its buffer is cut off.
class Crash_text
{
public:
    Crash_text(char* buffer, size_t capacity) : m_buffer(buffer), m_capacity(capacity) {}

    Crash_text& add(const char* text);
    Crash_text& add(const char* text, size_t length);
    // Upper-case hexadecimal, zero-padded to `digits`.
    Crash_text& add_hex(uint64_t value, int digits);
    Crash_text& add_decimal(int64_t value);

    const char* data() const { return m_buffer; }
    size_t size() const { return m_size; }
    void clear() { m_size = 0; }

private:
    char* m_buffer;
    size_t m_capacity;
    size_t m_size = 0;
};

size_t crash_text_length(const char* text);
bool crash_starts_with(const char* text, const char* prefix);
// Writes everything, retrying after interruptions; false on an error.
bool crash_write_all(int fd, const char* data, size_t size);

// One mapping of the process's address space, from /proc/self/maps.
struct Crash_mapping
{
    uint64_t start;
    uint64_t end;
    uint64_t offset;
    const char* path; // empty for anonymous memory
};

// The address space as /proc/self/maps lists it, read into static storage.
class Crash_maps
{
public:
    bool load();
    const Crash_mapping* find(uint64_t address) const;
};

// Appends one entry in the log's XML format, dated now (UTC), to an open
// file, for when the helper that normally does it cannot run.
void crash_append_log_entry(int fd, const char* module, const char* severity, const char* message,
                            size_t message_length, const char* file, int line);
