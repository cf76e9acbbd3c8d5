#pragma once

#include <string>

// What the crash handler needs to know about the run.
struct Crash_settings
{
    // The user's data folder of the game, ending in "/".
    std::string folder;
    std::string game_id;
    // The run's log number: this run's report is "<game id>-crash-<n>.txt".
    int run_number = 0;
    // The run's log file, where the report is entered too.
    std::string log_path;
    // "debug.minidump_fullmemory": the dump holds all memory, not only what
    // the program wrote.
    bool full_memory = false;
};

// Turns any crash of the process (a bad memory access, a truncated mapped
// file, a division by zero, a stack overflow, a failed ENGINE_ASSERT, an
// uncaught C++ exception, an abort) into a crash report: a text file in the
// user's data folder with the exception, the failed assertion, the fault's
// module and offset, the registers, the raw stack and every interpreter
// thread's script stack; then the helper program crash_report (beside the
// host) stops the threads, adds their symbolic stacks, writes an ELF core
// that gdb opens and enters the report in the log. The player is told on
// standard error, and the process ends by the signal it crashed with.
//
// Installed by the game hub; stays installed for the rest of the process.
// A failed start that ends by a normal exit writes no report. Where a
// sanitizer runtime is loaded, its own handlers keep the signals.
class Crash_handler
{
public:
    // The first call installs the handlers; later calls (a hub made again)
    // take the new folder and settings. Reports and dumps of earlier runs
    // are rotated: the five newest reports and the newest dump stay.
    static void install(const Crash_settings& settings);
    static bool is_installed();
    // The report the previous run left when it crashed; empty otherwise.
    static std::string get_previous_report();
    // Where this run's report goes.
    static std::string get_report_path();

    // Gives the calling thread an alternate signal stack of 64 KiB, so that a
    // stack overflow on it is still reported. Every engine thread calls it
    // first thing (Crash_thread_guard); the handler need not be installed.
    static void prepare_thread();
    static void release_thread();
};

// Prepares the thread that makes it for crash reports, for the thread's life.
class Crash_thread_guard
{
public:
    Crash_thread_guard() { Crash_handler::prepare_thread(); }
    ~Crash_thread_guard() { Crash_handler::release_thread(); }

    Crash_thread_guard(const Crash_thread_guard&) = delete;
    Crash_thread_guard& operator=(const Crash_thread_guard&) = delete;
};
