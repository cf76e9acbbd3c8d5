#include "core/assertion.h"

#include "core/log.h"
#include "core/string_utils.h"

#include <csignal>
#include <cstdio>
#include <cstdarg>
#include <cstdlib>
#include <fstream>

namespace {

thread_local bool t_has_refusal = false;
thread_local std::string t_refusal;

void (*g_stack_reporter)() = nullptr;

char g_failed_assertion[1024];

} // namespace

bool is_debugger_attached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 10, "TracerPid:") == 0)
            return std::atoi(line.c_str() + 10) != 0;
    return false;
}

void set_assertion_stack_reporter(void (*reporter)())
{
    g_stack_reporter = reporter;
}

void assertion_failed(const char* expression, const char* file, int line)
{
    if (is_debugger_attached())
    {
        if (g_stack_reporter)
            g_stack_reporter();
        std::raise(SIGTRAP);
        return;
    }
    Log::message("assert", "CRITICAL", file, line, "Assertion failed! (%s).", expression);
    std::snprintf(g_failed_assertion, sizeof g_failed_assertion, "Assertion failed! (%s) at %s:%d", expression, file,
                  line);
    std::raise(SIGTRAP);
    // A handler that returned (or ignored the trap) must not let the program
    // run on past a broken invariant.
    std::abort();
}

const char* failed_assertion_text()
{
    return g_failed_assertion;
}

void refuse(const char* module, const char* file, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string message = str_vformat(format, args);
    va_end(args);
    Log::write_entry(message.c_str(), module, "CRITICAL", file, line);
    // The first refusal names the cause; later ones of the same operation
    // (a failed check after "illegal content ...") only follow from it.
    if (t_has_refusal)
        return;
    t_refusal = std::move(message);
    t_has_refusal = true;
}

void clear_refusal()
{
    t_has_refusal = false;
    t_refusal.clear();
}

bool take_refusal(std::string& message)
{
    if (!t_has_refusal)
        return false;
    message = std::move(t_refusal);
    clear_refusal();
    return true;
}

void restore_refusal(std::string message)
{
    t_refusal = std::move(message);
    t_has_refusal = true;
}
