/*
 * Reads another process's address-space layout from /proc/<pid>/smaps into Process_mapping
 * records, and whole /proc files into strings. read_process_maps goes through smaps line by line:
 * each mapping's header line opens a new record, and the "Anonymous:" detail line that follows it
 * fills in that record's written bytes. Which record a detail belongs to therefore rests on the
 * order of the lines in smaps.
 */
#include "process_maps.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

std::vector<Process_mapping> read_process_maps(pid_t pid)
{
    std::vector<Process_mapping> mappings;
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::string line;
    while (std::getline(smaps, line))
    {
        // A mapping's line starts with "start-end "; its detail lines with a
        // field name and a colon.
        const size_t dash = line.find('-');
        const size_t space = line.find(' ');
        // A header such as "7f00-7f10 r-xp 00000000 08:01 123 /lib/x.so" has its dash before the
        // first space, and its first colon (in the device field) after it. A detail line's colon
        // ends its first word, before any space.
        if (dash != std::string::npos && space != std::string::npos && dash < space &&
            line.find(':') > space)
        {
            Process_mapping mapping;
            std::istringstream fields(line);
            std::string range, device;
            fields >> range >> mapping.permissions;
            // The offset and device fields are hex and the inode is decimal; the device is read
            // only to step over it.
            fields >> std::hex >> mapping.offset >> device >> std::dec >> mapping.inode;
            std::getline(fields, mapping.path);
            mapping.path.erase(0, mapping.path.find_first_not_of(' '));
            // strtoull stops at the dash, so start is the text before it; end is parsed from the
            // character just after the dash.
            mapping.start = std::strtoull(range.c_str(), nullptr, 16);
            mapping.end = std::strtoull(range.c_str() + dash + 1, nullptr, 16);
            mappings.push_back(mapping);
        }
        else if (!mappings.empty() && line.compare(0, 10, "Anonymous:") == 0)
            mappings.back().anonymous_bytes = std::strtoull(line.c_str() + 10, nullptr, 10) * 1024;
    }
    return mappings;
}

std::string read_proc_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}
