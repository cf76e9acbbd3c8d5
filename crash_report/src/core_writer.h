#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// What goes into an ELF core of a stopped, traced process.
struct Core_request
{
    std::string path;
    pid_t pid = 0;
    std::vector<pid_t> threads;
    pid_t crashed = 0;
    int signal = 0;
    // The crashed thread's interrupted registers: a ucontext_t in the
    // process's memory (its current registers are the crash handler's).
    uint64_t context = 0;
    // Every readable mapping whole, instead of what the kernel would dump:
    // anonymous memory and written private pages whole, the first page of
    // each mapped ELF file.
    bool full_memory = false;
};

// Writes the core: a note segment (process info, auxiliary vector, mapped
// files, each thread's registers, the crashed thread first) and a load
// segment per mapping, zero pages left as holes. gdb and eu-stack read it
// with the program's files. False with `problem` set when it cannot.
bool write_core(const Core_request& request, std::string& problem, uint64_t& bytes_written);
