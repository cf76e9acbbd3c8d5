/*
 * Continues an existing XML log. If the file ends with the closing footer, the footer is cut off
 * and the write position moved there, so new entries land inside the root element. close() writes
 * the footer back. Each entry is also echoed to standard output.
 */
#include "crash_log.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

const std::string k_footer = "</log:logging>\n";

// Gives up silently on an error or a zero-byte write; a failed log write never stops the caller.
void write_all(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size())
    {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written <= 0)
            return;
        done += size_t(written);
    }
}

} // namespace

Crash_log::Crash_log(const std::string& path)
{
    if (path.empty())
        return;
    // Without O_CREAT a missing file leaves m_fd at -1, and entries reach the console only.
    m_fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (m_fd < 0)
        return;
    const off_t size = lseek(m_fd, 0, SEEK_END);
    std::string tail(k_footer.size(), '\0');
    // When there is no footer, the position stays at the end from the lseek above, so entries are
    // simply appended.
    if (size >= off_t(k_footer.size()) &&
        pread(m_fd, &tail[0], tail.size(), size - off_t(k_footer.size())) == ssize_t(tail.size()) &&
        tail == k_footer && ftruncate(m_fd, size - off_t(k_footer.size())) == 0)
        lseek(m_fd, size - off_t(k_footer.size()), SEEK_SET);
}

Crash_log::~Crash_log()
{
    close();
}

void Crash_log::entry(const char* module, const char* severity, const std::string& message, const char* file,
                      int line)
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char date[64];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    if (m_fd >= 0)
        write_all(m_fd, std::string("<log:entry>\n\t<log:date>") + date + "</log:date>\n\t<log:module>" + module +
                            "</log:module>\n\t<log:severity>" + severity + "</log:severity>\n\t<log:message>" +
                            message + "</log:message>\n\t<log:file>" + file + ":" + std::to_string(line) +
                            "</log:file>\n</log:entry>\n");
    std::printf("%s\n\t%s in module '%s' at %s:%d\n", message.c_str(), severity, module, file, line);
    std::fflush(stdout);
}

// Setting m_fd to -1 afterwards makes a second call, such as the one from the destructor, do
// nothing.
void Crash_log::close()
{
    if (m_fd < 0)
        return;
    write_all(m_fd, k_footer);
    ::close(m_fd);
    m_fd = -1;
}
