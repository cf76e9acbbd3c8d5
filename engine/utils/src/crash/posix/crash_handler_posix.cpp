// The crash handler on POSIX: signal handlers on alternate stacks, the
// report, and the helper that stops the threads and writes the dump. What
// runs in the handler only uses what signal handlers may: the report's text
// is built in static buffers and written with write().

#include "crash/crash_handler.h"

#include "core/assertion.h"
#include "core/log.h"
#include "crash/crash_files.h"
#include "crash/posix/crash_description.h"
#include "crash/posix/crash_helper.h"
#include "crash/posix/crash_text.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <typeinfo>
#include <unistd.h>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#if defined(ENGINE_HAVE_PY_DUMP_TRACEBACK_THREADS)
// faulthandler's signal-safe dump of every interpreter thread's stack,
// exported by libpython.
extern "C" const char* _Py_DumpTracebackThreads(int fd, PyInterpreterState* interp, PyThreadState* current_tstate);
#endif

namespace {

const char* const k_module = "crash_handler";
const int k_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
constexpr int k_signal_count = sizeof k_signals / sizeof k_signals[0];
constexpr size_t k_alternate_stack = 64 * 1024;
constexpr size_t k_path = 4096;

std::mutex g_install_mutex;
bool g_installed = false;
struct sigaction g_previous[k_signal_count];
std::string g_previous_report;
std::string g_report_path_text;

// What the handler reads, kept in fixed storage.
char g_report_path[k_path];
char g_core_path[k_path];
char g_log_path[k_path];
char g_helper_path[k_path];
char g_game_id[256];
bool g_full_memory = false;
char g_cause[2048];

std::atomic<pid_t> g_crashing_thread{0};
char g_report_buffer[256 * 1024];
Crash_maps g_maps;

thread_local void* t_alternate_stack = nullptr;

void copy_text(char* to, size_t size, const std::string& text)
{
    const size_t length = std::min(size - 1, text.size());
    std::memcpy(to, text.data(), length);
    to[length] = '\0';
}

pid_t current_thread()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

// A sanitizer's runtime installs handlers of its own for the same signals
// and reports there; the crash handler then leaves the signals to it.
bool sanitizer_present()
{
    return dlsym(RTLD_DEFAULT, "__sanitizer_print_stack_trace") != nullptr ||
           dlsym(RTLD_DEFAULT, "__asan_init") != nullptr || dlsym(RTLD_DEFAULT, "__tsan_init") != nullptr;
}

// The helper lies beside the host: <bin>/crash_report, the engine library
// being <lib>/libengine.so.
std::string helper_path()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&sanitizer_present), &info) || !info.dli_fname)
        return std::string();
    std::string library = info.dli_fname;
    const size_t slash = library.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : library.substr(0, slash);
    return folder + "/../bin/crash_report";
}

bool debugger_attached()
{
    static char status[4096];
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t got = read(fd, status, sizeof status - 1);
    close(fd);
    if (got <= 0)
        return false;
    status[got] = '\0';
    for (const char* p = status; *p; ++p)
        if (crash_starts_with(p, "TracerPid:"))
        {
            p += 10;
            while (*p == ' ' || *p == '\t')
                ++p;
            return *p != '0';
        }
    return false;
}

void write_script_stacks(int fd)
{
    static const char header[] = "Script stacks:\n";
    crash_write_all(fd, header, sizeof header - 1);
#if defined(ENGINE_HAVE_PY_DUMP_TRACEBACK_THREADS)
    if (Py_IsInitialized())
    {
        const char* problem = _Py_DumpTracebackThreads(fd, nullptr, nullptr);
        if (problem)
        {
            crash_write_all(fd, problem, crash_text_length(problem));
            crash_write_all(fd, "\n", 1);
        }
        return;
    }
    static const char none[] = "(no interpreter)\n";
    crash_write_all(fd, none, sizeof none - 1);
#else
    static const char none[] = "(this interpreter cannot list its threads' stacks from a crash)\n";
    crash_write_all(fd, none, sizeof none - 1);
#endif
}

// Ends the process as the signal would have without the handler: the
// previous handler gets it, or the default action.
void pass_on(int signal, siginfo_t* info, void* context)
{
    int index = 0;
    while (index < k_signal_count && k_signals[index] != signal)
        ++index;
    struct sigaction previous{};
    if (index < k_signal_count)
        previous = g_previous[index];
    const bool is_function = (previous.sa_flags & SA_SIGINFO) ? previous.sa_sigaction != nullptr
                                                               : previous.sa_handler != SIG_DFL &&
                                                                     previous.sa_handler != SIG_IGN;
    if (is_function)
    {
        sigaction(signal, &previous, nullptr);
        if (previous.sa_flags & SA_SIGINFO)
            previous.sa_sigaction(signal, info, context);
        else
            previous.sa_handler(signal);
        return;
    }
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // Pending until the handler returns: then the default action ends the
    // process with this signal, whether the crash was a fault or a raise.
    syscall(SYS_tgkill, getpid(), current_thread(), signal);
}

void crash_signal(int signal, siginfo_t* info, void* context)
{
    const pid_t me = current_thread();
    pid_t expected = 0;
    if (!g_crashing_thread.compare_exchange_strong(expected, me))
    {
        if (expected == me)
        {
            // A crash while reporting one: end without a second report.
            pass_on(signal, info, context);
            return;
        }
        // Another thread reports; this one waits to be stopped with the rest.
        for (;;)
            pause();
    }

    const Crash_fault fault{signal, info, static_cast<const ucontext_t*>(context)};
    const char* name = crash_exception_name(fault);
    g_maps.load();
    Crash_text report(g_report_buffer, sizeof g_report_buffer);
    const char* assertion = failed_assertion_text();
    crash_describe(report, fault, signal == SIGTRAP && *assertion ? assertion : g_cause, g_maps);

    const int fd = open(g_report_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0)
    {
        crash_write_all(fd, report.data(), report.size());
        write_script_stacks(fd);
        close(fd);
    }

    Crash_helper_request request;
    request.signal = signal;
    request.name = name;
    request.fault_pc = crash_fault_pc(fault);
    request.context = context;
    request.helper = g_helper_path;
    request.report = g_report_path;
    request.core = g_core_path;
    request.log = g_log_path;
    request.game_id = g_game_id;
    request.full_memory = g_full_memory;
    const bool helped = !debugger_attached() && *g_helper_path && crash_run_helper(request);
    if (!helped && *g_log_path)
        crash_log_without_helper(request, report);

    static char line[k_path + 128];
    Crash_text message(line, sizeof line);
    message.add("game: crashed (").add(name).add("); report: ").add(g_report_path).add("\n");
    crash_write_all(STDERR_FILENO, message.data(), message.size());

    if (helped)
    {
        // The dump is written; the system's own would only repeat it.
        struct rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
    }
    pass_on(signal, info, context);
}

// An exception nobody catches: its type and message go into the report,
// then abort() ends the process through the handler.
[[noreturn]] void crash_terminate()
{
    std::string cause = "Unhandled C++ exception";
    if (std::type_info* type = abi::__cxa_current_exception_type())
    {
        int status = 0;
        char* readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        cause += std::string(": ") + (status == 0 && readable ? readable : type->name());
        std::free(readable);
        try
        {
            throw;
        }
        catch (const std::exception& error)
        {
            cause += std::string(": ") + error.what();
        }
        catch (...)
        {
        }
    }
    copy_text(g_cause, sizeof g_cause, cause);
    std::abort();
}

void install_signal_handlers()
{
    struct sigaction action{};
    action.sa_sigaction = crash_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // While one is reported, another crash signal on the same thread ends
    // the process at once instead of nesting.
    sigemptyset(&action.sa_mask);
    for (int signal : k_signals)
        sigaddset(&action.sa_mask, signal);
    for (int i = 0; i < k_signal_count; ++i)
        sigaction(k_signals[i], &action, &g_previous[i]);
    std::set_terminate(crash_terminate);
}

} // namespace

void Crash_handler::install(const Crash_settings& settings)
{
    std::lock_guard<std::mutex> lock(g_install_mutex);
    const std::string report = Crash_files::report_path(settings.folder, settings.game_id, settings.run_number);
    copy_text(g_report_path, sizeof g_report_path, report);
    copy_text(g_core_path, sizeof g_core_path,
              Crash_files::core_path(settings.folder, settings.game_id, settings.run_number));
    copy_text(g_log_path, sizeof g_log_path, settings.log_path);
    copy_text(g_game_id, sizeof g_game_id, settings.game_id);
    g_full_memory = settings.full_memory;
    g_report_path_text = report;

    Crash_files::rotate(settings.folder, settings.game_id);
    g_previous_report = Crash_files::previous_report(settings.folder, settings.game_id, settings.run_number);

    if (g_installed)
        return;
    g_installed = true;
    copy_text(g_helper_path, sizeof g_helper_path, helper_path());
    if (sanitizer_present())
    {
        LOG_INFO(k_module, "a sanitizer runtime handles crash signals; no crash reports are written");
        return;
    }
    // The unwinder comes from libgcc_s, which backtrace() loads on its first
    // call: a signal handler must not be the first caller.
    void* frame = nullptr;
    backtrace(&frame, 1);
    prepare_thread();
    install_signal_handlers();
}

bool Crash_handler::is_installed()
{
    std::lock_guard<std::mutex> lock(g_install_mutex);
    return g_installed;
}

std::string Crash_handler::get_previous_report()
{
    std::lock_guard<std::mutex> lock(g_install_mutex);
    return g_previous_report;
}

std::string Crash_handler::get_report_path()
{
    std::lock_guard<std::mutex> lock(g_install_mutex);
    return g_report_path_text;
}

void Crash_handler::prepare_thread()
{
    if (t_alternate_stack || sanitizer_present())
        return;
    void* stack = mmap(nullptr, k_alternate_stack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED)
        return;
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = k_alternate_stack;
    if (sigaltstack(&alternate, nullptr) != 0)
    {
        munmap(stack, k_alternate_stack);
        return;
    }
    t_alternate_stack = stack;
}

void Crash_handler::release_thread()
{
    if (!t_alternate_stack)
        return;
    stack_t disabled{};
    disabled.ss_flags = SS_DISABLE;
    sigaltstack(&disabled, nullptr);
    munmap(t_alternate_stack, k_alternate_stack);
    t_alternate_stack = nullptr;
}
