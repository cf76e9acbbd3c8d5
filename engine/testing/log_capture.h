#pragma once

#include "core/log.h"
#include "core/system_info.h"
#include "temp_dir.h"

#include <string>
#include <vector>

// Sends the engine log into a file of its own for the life of the object, so
// that a test can look at what was logged.
class Log_capture
{
public:
    Log_capture() : m_path(m_dir.path() + "/capture.log") { Log::open(m_path); }
    ~Log_capture() { Log::close(); }

    std::string text() const { return System_info::read_file(m_path); }
    bool contains(const std::string& needle) const { return text().find(needle) != std::string::npos; }

    // The message texts of the entries logged so far, in order.
    std::vector<std::string> messages() const
    {
        static const std::string open = "<log:message>";
        static const std::string close = "</log:message>";
        const std::string log = text();
        std::vector<std::string> found;
        size_t position = 0;
        while ((position = log.find(open, position)) != std::string::npos)
        {
            position += open.size();
            const size_t end = log.find(close, position);
            if (end == std::string::npos)
                break;
            found.push_back(log.substr(position, end - position));
            position = end + close.size();
        }
        return found;
    }

private:
    Temp_dir m_dir;
    std::string m_path;
};
