#pragma once

#include <string>

// The game's log, continued by the helper: entries in the log's XML format
// appended to the file (before its footer, if the game had closed it
// already), each also printed on standard output as the engine prints its
// entries, and the footer at the end.
class Crash_log
{
public:
    explicit Crash_log(const std::string& path);
    ~Crash_log();

    Crash_log(const Crash_log&) = delete;
    Crash_log& operator=(const Crash_log&) = delete;

    void entry(const char* module, const char* severity, const std::string& message, const char* file, int line);
    // Writes the footer; later entries reach the console only.
    void close();

private:
    int m_fd = -1;
};
