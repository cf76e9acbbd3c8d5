#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Symbolic stacks with elfutils' libdw: function names (demangled), source
// files and lines, "+0x<offset>" in the module where there is no symbol.
// `debug_path` is where separate debug files are looked for (libdw's
// search path, colon-separated).

// Every thread of a process whose threads are stopped and traced by this
// one, the crashed thread first; its listing starts at the faulting
// instruction `fault_pc` (the frames above it are the crash handler's).
std::string list_thread_stacks(pid_t pid, const std::vector<pid_t>& threads, pid_t crashed, uint64_t fault_pc,
                               const std::string& debug_path);

// For a process that cannot be traced: the raw frames of a crash report
// ("<n>\t0x<address>\t<module>+0x<file offset>" lines after "Raw frames:"),
// symbolised from the modules' files.
std::string symbolise_raw_frames(const std::string& report, const std::string& debug_path);
