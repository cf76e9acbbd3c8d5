#pragma once

#include <string>

// Internal invariants. A failed assertion logs "Assertion failed! (<expr>)."
// and ends the process, or, with a debugger attached, logs the script stack
// and stops in the debugger, after which the program continues.
#define ENGINE_ASSERT(expression)                                        \
    do                                                                   \
    {                                                                    \
        if (!(expression))                                               \
            assertion_failed(#expression, __FILE__, __LINE__);           \
    } while (0)

// Checks on data from outside the engine (resource contents, missing files
// or ids, script arguments). A failed check logs like a failed assertion but
// never ends the game: the expression yields false and the caller refuses the
// operation. Use as `if (!DATA_CHECK(size > 0)) return nullptr;`.
#define DATA_CHECK(expression) \
    ((expression) ? true : (refuse("assert", __FILE__, __LINE__, "Assertion failed! (%s).", #expression), false))

// Logs a refusal under `module` with severity CRITICAL; the caller then
// returns its failure value.
#define REFUSE(module, ...) refuse(module, __FILE__, __LINE__, __VA_ARGS__)

void assertion_failed(const char* expression, const char* file, int line);

void refuse(const char* module, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The text of the first refusal on this thread since the last clear, for the
// script layer, which turns it into a Python exception.
void clear_refusal();
bool take_refusal(std::string& message);
// Puts back a refusal taken with take_refusal, for a caller that sets an
// outer call's refusal aside during a nested one.
void restore_refusal(std::string message);

bool is_debugger_attached();

// "Assertion failed! (<expr>) at <file>:<line>" of the assertion that failed
// last, for the crash report; empty before any. Fixed storage, so that a
// signal handler may read it.
const char* failed_assertion_text();

// Called on a failed assertion under a debugger to log the script stack; the
// interpreter embedding installs it so that this layer needs no interpreter.
void set_assertion_stack_reporter(void (*reporter)());
