/*
 * Starts the external crash_report helper from inside a signal handler and waits for it; when it
 * cannot help, a second routine writes the report into the log directly. crash_run_helper forks
 * with _Fork and execs the helper with the crash's details as arguments. It then lets the child
 * trace this process, sends the go-ahead through one pipe and waits at most 60 seconds for a byte
 * on another. crash_log_without_helper reopens the existing log, cuts off a trailing footer,
 * appends two entries and writes the footer back. Argument numbers are formatted into static
 * slots, so nothing is allocated.
 */
#include "crash/posix/crash_helper.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int k_wait_seconds = 60;
const char k_footer[] = "</log:logging>\n";

// Each number in argv needs its own slot because argv holds pointers to all of them at once; slots
// 0 to 6 are used.
char g_numbers[8][32];

const char* number_text(int slot, uint64_t value, bool hexadecimal)
{
    // Capacity is one less than the slot so the terminator always fits: pid 12345 becomes "12345"
    // followed by a NUL.
    Crash_text text(g_numbers[slot], sizeof g_numbers[slot] - 1);
    if (hexadecimal)
        text.add("0x").add_hex(value, 1);
    else
        text.add_decimal(static_cast<int64_t>(value));
    g_numbers[slot][text.size()] = '\0';
    return g_numbers[slot];
}

int64_t now_ms()
{
    timespec now{};
    // A monotonic clock keeps a change of wall time from moving the deadline.
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

bool crash_run_helper(const Crash_helper_request& request)
{
    // sync carries the parent's go-ahead to the child, and done carries the child's finish byte
    // back; the child is told its ends by descriptor number.
    int sync[2], done[2];
    if (pipe(sync) != 0)
        return false;
    if (pipe(done) != 0)
    {
        close(sync[0]);
        close(sync[1]);
        return false;
    }
    // When full_memory is false its slot is nullptr, which ends argv one entry early.
    const char* argv[] = {request.helper,
                          "--pid", number_text(0, uint64_t(getpid()), false),
                          "--tid", number_text(1, uint64_t(syscall(SYS_gettid)), false),
                          "--signal", number_text(2, uint64_t(request.signal), false),
                          "--name", request.name,
                          "--pc", number_text(3, request.fault_pc, true),
                          "--context", number_text(4, reinterpret_cast<uint64_t>(request.context), true),
                          "--report", request.report,
                          "--core", request.core,
                          "--log", request.log,
                          "--game-id", request.game_id,
                          "--sync", number_text(5, uint64_t(sync[0]), false),
                          "--done", number_text(6, uint64_t(done[1]), false),
                          request.full_memory ? "--full-memory" : nullptr,
                          nullptr};

    // _Fork runs no fork handlers: what a signal handler may call.
    const pid_t child = _Fork();
    if (child < 0)
    {
        close(sync[0]), close(sync[1]), close(done[0]), close(done[1]);
        return false;
    }
    if (child == 0)
    {
        // Without these closes, done would still have a writer in the child after the helper
        // exited, and the parent's read would never see end of file.
        close(sync[1]);
        close(done[0]);
        execve(request.helper, const_cast<char* const*>(argv), environ);
        // A failed exec exits, closing done[1], so the parent reads end of file and returns false
        // at once.
        _exit(127);
    }
    close(sync[0]);
    close(done[1]);
    // Where the system lets only a process's ancestors trace it, the helper
    // needs this process's leave; it waits for the go-ahead below.
    prctl(PR_SET_PTRACER, child, 0, 0, 0);
    // Written only after PR_SET_PTRACER, so the helper does not try to trace before it is allowed.
    crash_write_all(sync[1], "1", 1);
    close(sync[1]);

    bool finished = false;
    const int64_t deadline = now_ms() + k_wait_seconds * 1000;
    for (;;)
    {
        // Recomputed on each pass, so EINTR retries do not stretch the 60-second limit.
        const int64_t left = deadline - now_ms();
        if (left <= 0)
        {
            kill(child, SIGKILL);
            break;
        }
        pollfd waiting{done[0], POLLIN, 0};
        const int ready = poll(&waiting, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        // A timeout loops back, finds no time left and kills the child.
        if (ready <= 0)
            continue;
        char byte = 0;
        const ssize_t got = read(done[0], &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        // A read of 0 means the helper closed its end without the finish byte, which counts as not
        // finished.
        finished = got == 1;
        break;
    }
    close(done[0]);
    // Reaped when it has ended; a helper still showing the player a message
    // is left to finish on its own.
    int status = 0;
    waitpid(child, &status, WNOHANG);
    return finished;
}

void crash_log_without_helper(const Crash_helper_request& request, const Crash_text& report)
{
    // Without O_CREAT, a missing log means nothing is written.
    const int fd = open(request.log, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    // A log already closed ends in its footer; the entries go before it.
    const off_t size = lseek(fd, 0, SEEK_END);
    // The footer is 15 bytes, without its terminator; a log ending in it is shortened by 15 bytes
    // so the entries go before it.
    const off_t footer = off_t(sizeof k_footer - 1);
    static char tail[sizeof k_footer];
    if (size >= footer && pread(fd, tail, size_t(footer), size - footer) == footer &&
        crash_starts_with(tail, k_footer))
    {
        // If truncation fails, the entries and a second footer follow the old footer.
        if (ftruncate(fd, size - footer) == 0)
            lseek(fd, size - footer, SEEK_SET);
    }
    crash_append_log_entry(fd, "exception", "CRITICAL", report.data(), report.size(), __FILE__, __LINE__);
    static char line[4200];
    Crash_text written(line, sizeof line);
    written.add("crash report written to ").add(request.report);
    crash_append_log_entry(fd, "exception", "CRITICAL", written.data(), written.size(), __FILE__, __LINE__);
    crash_write_all(fd, k_footer, sizeof k_footer - 1);
    close(fd);
}
