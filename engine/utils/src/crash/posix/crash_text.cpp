/*
 * Signal-handler-side primitives: a bounded text buffer with hex and decimal formatting, a
 * full-write loop, a /proc/self/maps parser and an XML-style log entry writer. Crash_text appends
 * into storage the caller owns and stops silently at capacity, so long output is cut short rather
 * than overrunning. Crash_maps::load reads the maps file into a 1 MiB static buffer and splits it
 * in place. It records up to 8192 mappings whose path pointers point into that buffer, so paths
 * and find results hold only until the next load. The mappings are file-level, so every Crash_maps
 * object sees the same table.
 */
#include "crash/posix/crash_text.h"

#include <cerrno>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr size_t k_maps_text = 1u << 20;
constexpr size_t k_most_mappings = 8192;

char g_maps_text[k_maps_text];
Crash_mapping g_mappings[k_most_mappings];
size_t g_mapping_count = 0;

// Reads lowercase hex only, as the maps file writes it, and leaves p on the first other character:
// "7f3a-..." returns 0x7f3a with p on the dash.
uint64_t parse_hex(const char*& p)
{
    uint64_t value = 0;
    for (;; ++p)
    {
        const char c = *p;
        if (c >= '0' && c <= '9')
            value = value * 16 + uint64_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + uint64_t(c - 'a' + 10);
        else
            return value;
    }
}

void skip_field(char*& p)
{
    // Moves past one field and the spaces after it, but never past a newline, so a line's end is
    // kept.
    while (*p && *p != ' ' && *p != '\n')
        ++p;
    while (*p == ' ')
        ++p;
}

// Days since 1970-01-01 to a civil date (the proleptic Gregorian calendar).
void civil_from_days(int64_t days, int& year, int& month, int& day)
{
    // Shifts the count so years begin on March 1; eras are 400-year blocks of 146097 days. Day 0
    // gives era 4, doe 135080, yoe 369, doy 306 and mp 10, which is 1970-01-01.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March, so mp 10 and 11 are January and February, and those months
    // belong to the following year.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

void add_two_digits(Crash_text& text, int value)
{
    // Always two digits: 7 gives "07", and 123 keeps only "23".
    const char digits[2] = {char('0' + value / 10 % 10), char('0' + value % 10)};
    text.add(digits, 2);
}

} // namespace

Crash_text& Crash_text::add(const char* text)
{
    return add(text, crash_text_length(text));
}

Crash_text& Crash_text::add(const char* text, size_t length)
{
    // Stops at capacity; later adds do nothing, so output is cut, never overrun.
    for (size_t i = 0; i < length && m_size < m_capacity; ++i)
        m_buffer[m_size++] = text[i];
    return *this;
}

Crash_text& Crash_text::add_hex(uint64_t value, int digits)
{
    // digits is a minimum width padded with zeros: 0xABC with 16 gives thirteen zeros then ABC,
    // and 0 with 1 gives "0".
    char reversed[16];
    int count = 0;
    do
    {
        reversed[count++] = "0123456789ABCDEF"[value & 15];
        value >>= 4;
    } while (value && count < 16);
    for (int i = count; i < digits; ++i)
        add("0", 1);
    while (count > 0)
        add(&reversed[--count], 1);
    return *this;
}

Crash_text& Crash_text::add_decimal(int64_t value)
{
    if (value < 0)
    {
        add("-", 1);
        value = -value;
    }
    char reversed[20];
    int count = 0;
    do
    {
        reversed[count++] = char('0' + value % 10);
        value /= 10;
    } while (value && count < 20);
    while (count > 0)
        add(&reversed[--count], 1);
    return *this;
}

size_t crash_text_length(const char* text)
{
    size_t length = 0;
    // A null pointer counts as length 0.
    while (text && text[length])
        ++length;
    return length;
}

bool crash_starts_with(const char* text, const char* prefix)
{
    // A shorter text fails at its terminator, which differs from any prefix character.
    while (*prefix)
        if (*text++ != *prefix++)
            return false;
    return true;
}

// Retries on EINTR and after short writes; returns false on any other error or a zero write.
bool crash_write_all(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

bool Crash_maps::load()
{
    // Reset before the open, so a failed load leaves find returning null.
    g_mapping_count = 0;
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t length = 0;
    for (;;)
    {
        // One byte is kept for the terminator; anything past 1 MiB is dropped, and a line cut
        // short at the end may parse as a partial mapping.
        const ssize_t got = read(fd, g_maps_text + length, k_maps_text - 1 - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        length += size_t(got);
    }
    close(fd);
    g_maps_text[length] = '\0';

    // "start-end perms offset dev inode   path"
    char* p = g_maps_text;
    while (*p && g_mapping_count < k_most_mappings)
    {
        Crash_mapping& mapping = g_mappings[g_mapping_count];
        const char* cursor = p;
        mapping.start = parse_hex(cursor);
        // Skips the dash between start and end.
        ++cursor;
        mapping.end = parse_hex(cursor);
        p = const_cast<char*>(cursor);
        while (*p == ' ')
            ++p;
        skip_field(p); // permissions
        // A separate cursor reads the offset so that p stays at the field's start for skip_field.
        const char* offset = p;
        mapping.offset = parse_hex(offset);
        skip_field(p); // offset
        skip_field(p); // device
        skip_field(p); // inode
        // The path is the rest of the line after the spaces following the inode, and it is empty
        // for anonymous mappings.
        mapping.path = p;
        while (*p && *p != '\n')
            ++p;
        // Ends the path in place, turning the buffer into one string per line.
        if (*p == '\n')
            *p++ = '\0';
        ++g_mapping_count;
    }
    return g_mapping_count > 0;
}

const Crash_mapping* Crash_maps::find(uint64_t address) const
{
    // Linear search with an exclusive end; the first containing mapping wins.
    for (size_t i = 0; i < g_mapping_count; ++i)
        if (address >= g_mappings[i].start && address < g_mappings[i].end)
            return &g_mappings[i];
    return nullptr;
}

// Writes the header, the message and the closing part as three separate writes; the message goes
// out unchanged. The date is UTC from CLOCK_REALTIME: 90061 seconds gives day 1 and 3661 seconds
// into it, which is 1970-01-02 01:01:01.
void crash_append_log_entry(int fd, const char* module, const char* severity, const char* message,
                            size_t message_length, const char* file, int line)
{
    static char buffer[1024];
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t seconds = now.tv_sec;
    int year = 0, month = 0, day = 0;
    civil_from_days(seconds / 86400, year, month, day);
    const int64_t of_day = seconds % 86400;

    Crash_text text(buffer, sizeof buffer);
    text.add("<log:entry>\n\t<log:date>").add_decimal(year).add("-");
    add_two_digits(text, month);
    text.add("-");
    add_two_digits(text, day);
    text.add(" ");
    add_two_digits(text, int(of_day / 3600));
    text.add(":");
    add_two_digits(text, int(of_day / 60 % 60));
    text.add(":");
    add_two_digits(text, int(of_day % 60));
    text.add("</log:date>\n\t<log:module>").add(module).add("</log:module>\n\t<log:severity>").add(severity);
    text.add("</log:severity>\n\t<log:message>");
    crash_write_all(fd, text.data(), text.size());
    crash_write_all(fd, message, message_length);
    // The buffer is reused for the closing part, since the header has already been written.
    text.clear();
    text.add("</log:message>\n\t<log:file>").add(file).add(":").add_decimal(line).add("</log:file>\n</log:entry>\n");
    crash_write_all(fd, text.data(), text.size());
}
