#pragma once

#include "crash/posix/crash_text.h"

#include <csignal>
#include <ucontext.h>

// The report's account of a crash, from the signal and the interrupted
// registers. Signal-handler safe.
struct Crash_fault
{
    int signal;
    const siginfo_t* info;
    const ucontext_t* context;
};

// The exception's name by signal and its code: ACCESS_VIOLATION,
// STACK_OVERFLOW (a fault beside the stack pointer: a guard page),
// IN_PAGE_ERROR (a mapped file cut short), INT_DIVIDE_BY_ZERO, BREAKPOINT
// (a failed assertion), ...; "unknown exception" for the rest.
const char* crash_exception_name(const Crash_fault& fault);
const char* crash_signal_name(int signal);
uint64_t crash_fault_pc(const Crash_fault& fault);

// "Exception: <signal> <name> <address>", then what the crash was about (the
// failed assertion or uncaught exception in `cause`, the address a bad
// access read or wrote), the fault's module and offset, the registers and
// the raw frames of the crashed thread.
void crash_describe(Crash_text& text, const Crash_fault& fault, const char* cause, const Crash_maps& maps);
