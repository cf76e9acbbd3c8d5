#pragma once

#include "crash/posix/crash_text.h"

#include <cstdint>

// What the helper program needs to know about a crash.
struct Crash_helper_request
{
    int signal = 0;
    const char* name = "";
    uint64_t fault_pc = 0;
    // The interrupted registers (a ucontext_t in this process's memory).
    const void* context = nullptr;
    const char* helper = "";
    const char* report = "";
    const char* core = "";
    const char* log = "";
    const char* game_id = "";
    bool full_memory = false;
};

// Starts the helper (crash_report), lets it trace this process and waits,
// at most 60 seconds, until it has written the stacks, the dump and the log
// entries. False when it could not run or did not finish. Signal-handler
// safe.
bool crash_run_helper(const Crash_helper_request& request);

// Without the helper: enters the report in the log, the line naming the
// report, and the log's footer.
void crash_log_without_helper(const Crash_helper_request& request, const Crash_text& report);
