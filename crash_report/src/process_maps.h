#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// One mapping of another process's address space.
struct Process_mapping
{
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t offset = 0;
    std::string permissions; // "rwxp" as /proc lists them
    uint64_t inode = 0;
    std::string path;        // empty for anonymous memory, "[heap]", a file, ...
    // Private pages the process has written (copies of file pages, or
    // anonymous memory), from smaps.
    uint64_t anonymous_bytes = 0;

    bool readable() const { return !permissions.empty() && permissions[0] == 'r'; }
    bool is_file() const { return inode != 0 && !path.empty() && path[0] == '/'; }
};

// The mappings of process `pid`, with the written bytes of each from smaps.
std::vector<Process_mapping> read_process_maps(pid_t pid);

// The whole of a small /proc file ("comm", "auxv", "cmdline", ...).
std::string read_proc_file(const std::string& path);
