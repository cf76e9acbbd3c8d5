#pragma once

#include "log.h"
#include "system_info.h"
#include "temp_dir.h"

#include <string>

// Sends the engine log into a file of its own for the life of the object, so
// that a test can look at what was logged.
class Log_capture
{
public:
    Log_capture() : m_path(m_dir.path() + "/capture.log") { Log::open(m_path); }
    ~Log_capture() { Log::close(); }

    std::string text() const { return System_info::read_file(m_path); }
    bool contains(const std::string& needle) const { return text().find(needle) != std::string::npos; }

private:
    Temp_dir m_dir;
    std::string m_path;
};
