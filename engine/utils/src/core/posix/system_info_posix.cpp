/*
 * Implements the operating-system layer on POSIX with stat, open, directory streams, sysconf and
 * /proc; no member keeps state between calls. to_file_time turns Unix seconds and nanoseconds into
 * 100 ns ticks counted from 1601, and time_to_detailed_time reverses it, so both rely on the two
 * constants. Failures come back as -1, 0, false or an empty string; get_filesize, get_temp_file
 * and create_directory also pass their condition through DATA_CHECK.
 */
#include "core/system_info.h"

#include "core/assertion.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Seconds from 1601-01-01 (the file-time epoch) to 1970-01-01.
constexpr int64_t k_epoch_difference_seconds = 11644473600LL;
constexpr int64_t k_ticks_per_second = 10000000LL;

int64_t to_file_time(const timespec& time)
{
    // Example: the Unix epoch becomes 11644473600 × 10000000 = 116444736000000000 ticks;
    // nanoseconds below 100 are dropped.
    return (static_cast<int64_t>(time.tv_sec) + k_epoch_difference_seconds) * k_ticks_per_second +
           time.tv_nsec / 100;
}

} // namespace

uint64_t System_info::get_physical_memory_size()
{
    return static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

uint64_t System_info::get_physical_memory_available()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    uint64_t kilobytes = 0;
    std::string unit;
    // Each line is read as key, number and unit, and values are in kibibytes, hence the factor
    // 1024; the loop ends at the first token that does not fit.
    while (meminfo >> key >> kilobytes >> unit)
        if (key == "MemAvailable:")
            return kilobytes * 1024;
    // Reached when the file is unreadable or no MemAvailable line comes before parsing stops.
    return static_cast<uint64_t>(sysconf(_SC_AVPHYS_PAGES)) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

int System_info::get_memory_page_size()
{
    return static_cast<int>(sysconf(_SC_PAGESIZE));
}

int64_t System_info::get_filesize(const std::string& path)
{
    struct stat info;
    if (!DATA_CHECK(stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)))
        return -1;
    return static_cast<int64_t>(info.st_size);
}

bool System_info::file_exists(const std::string& path)
{
    // Non-blocking, so that a FIFO cannot stall the check.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info;
    // Anything but a directory counts, so a device or FIFO that opens is present too.
    const bool regular = fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
    ::close(fd);
    return regular;
}

bool System_info::directory_exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Stringvec System_info::list_files(const std::string& directory)
{
    Stringvec names;
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir))
        names.emplace_back(entry->d_name);
    closedir(dir);
    return names;
}

std::string System_info::get_current_working_dir()
{
    std::string path(256, '\0');
    // getcwd fails with ERANGE while the buffer is too small; the size doubles (256, 512, ...)
    // until the path fits, and other errors give an empty string.
    while (!getcwd(&path[0], path.size()))
    {
        if (errno != ERANGE)
            return std::string();
        path.resize(path.size() * 2);
    }
    path.resize(path.find('\0'));
    return path;
}

std::string System_info::get_temp_file()
{
    const char* tmpdir = std::getenv("TMPDIR");
    std::string path = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/XXXXXX";
    // mkstemp replaces the X's in place and creates the file exclusively; it stays on disk, empty,
    // for the caller.
    const int fd = mkstemp(&path[0]);
    if (!DATA_CHECK(fd >= 0))
        return std::string();
    ::close(fd);
    return path;
}

std::string System_info::get_appdata_dir()
{
    std::string dir;
    // A relative XDG_DATA_HOME is ignored; only an absolute path is taken.
    if (const char* data_home = std::getenv("XDG_DATA_HOME"); data_home && *data_home == '/')
        dir = data_home;
    else if (const char* home = std::getenv("HOME"); home && *home)
        dir = std::string(home) + "/.local/share";
    else
        dir = "/tmp";
    if (dir.back() != '/')
        dir += '/';
    return dir;
}

int64_t System_info::get_time()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return to_file_time(now);
}

int64_t System_info::get_file_time(const std::string& path)
{
    struct stat info;
    // 0 is the file-time epoch, so an unreadable file sorts as the oldest.
    if (stat(path.c_str(), &info) != 0)
        return 0;
    return to_file_time(info.st_mtim);
}

void System_info::time_to_detailed_time(int64_t time, Detailed_time& detailed_time)
{
    int64_t seconds = time / k_ticks_per_second;
    int64_t ticks = time % k_ticks_per_second;
    // Floor division for times before 1970: -1 tick gives seconds -1 and ticks 9999999, not 0 and
    // -1.
    if (ticks < 0)
    {
        ticks += k_ticks_per_second;
        --seconds;
    }
    const time_t unix_seconds = static_cast<time_t>(seconds - k_epoch_difference_seconds);
    std::tm utc{};
    gmtime_r(&unix_seconds, &utc);
    detailed_time.year = utc.tm_year + 1900;
    detailed_time.month = utc.tm_mon + 1;
    detailed_time.day_of_week = utc.tm_wday;
    detailed_time.day = utc.tm_mday;
    detailed_time.hour = utc.tm_hour;
    detailed_time.minute = utc.tm_min;
    detailed_time.seconds = utc.tm_sec;
    detailed_time.milliseconds = static_cast<int>(ticks / 10000);
}

void System_info::delete_file(const std::string& path)
{
    unlink(path.c_str());
}

bool System_info::create_directory(const std::string& path)
{
    return DATA_CHECK(mkdir(path.c_str(), 0755) == 0 || errno == EEXIST);
}

bool System_info::checks_double_run(const std::string& title)
{
    return false;
}

std::string System_info::read_file(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::string();
    std::string content;
    char buffer[65536];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        content.append(buffer, count);
    // A read error makes the whole result empty rather than a partial file.
    const bool complete = !std::ferror(file);
    std::fclose(file);
    return complete ? content : std::string();
}

bool System_info::write_file(const std::string& path, const std::string& content)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    // fclose flushes the stdio buffer, so a write error may surface only there.
    return std::fclose(file) == 0 && written;
}
