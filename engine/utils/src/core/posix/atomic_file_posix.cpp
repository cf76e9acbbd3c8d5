#include "core/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<unsigned> g_temp_counter{0};

bool write_all(int fd, const std::string& content)
{
    const char* data = content.data();
    size_t left = content.size();
    while (left > 0)
    {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

std::string directory_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the rename itself durable; the content is safe either way.
void sync_directory(const std::string& directory)
{
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// A new file beside `target` that no one else is writing; -1 on failure.
// Created with mode 0666 so that the user's umask decides, as for any new file.
int create_temp_beside(const std::string& target, std::string& temp_path)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temp_path = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(g_temp_counter++);
        const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

bool write_file_atomically(const std::string& path, const std::string& content)
{
    std::string target = path;
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
    {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved))
            target = resolved;
    }
    const bool replaces_file = ::stat(target.c_str(), &info) == 0;

    std::string temp_path;
    const int fd = create_temp_beside(target, temp_path);
    if (fd < 0)
        return false;

    // Keeping the old permissions is a courtesy; a file that cannot take them
    // is still better saved.
    if (replaces_file)
        ::fchmod(fd, info.st_mode & 07777);
    bool written = write_all(fd, content) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temp_path.c_str(), target.c_str()) != 0)
    {
        ::unlink(temp_path.c_str());
        return false;
    }
    sync_directory(directory_of(target));
    return true;
}
