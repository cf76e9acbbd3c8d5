/*
 * Probes for an OpenGL 3.3 core context in a forked child, so a driver that crashes or hangs takes
 * down only the child. The child tries SDL with the engine's context attributes and writes one
 * answer into a pipe: "ok" and the mapped library paths one per line, or "failed " and a reason.
 * The parent reads the pipe against a monotonic deadline, kills the child on timeout, reaps it,
 * and turns the exit status and text into a Gl_probe_result.
 */
#include "gl_probe.h"

#include <SDL2/SDL.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// Retries writes interrupted by a signal and stops silently on any other error or a zero-byte
// write; the parent then gets whatever part arrived.
void write_all(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size())
    {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += size_t(written);
    }
}

// The shared libraries this process has mapped.
std::set<std::string> mapped_libraries()
{
    std::set<std::string> libraries;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
    {
        // A maps line ends with the mapping's path, so everything from the first slash is the
        // path; searching ".so" after it also keeps versioned names such as libGL.so.1, and the
        // set drops the repeats of a file mapped in several pieces.
        const size_t slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos)
            libraries.insert(line.substr(slash));
    }
    return libraries;
}

// The child: answers "ok" and the libraries, or "failed <reason>".
[[noreturn]] void probe_in_child(int answer)
{
    // Without a display the engine draws off screen; so does the probe.
    if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string result;
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        result = std::string("failed SDL: ") + SDL_GetError();
    else
    {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_Window* window = SDL_CreateWindow("OpenGL probe", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64, 64,
                                              SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
        int major = 0, minor = 0;
        if (context)
        {
            SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
            SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
        }
        // The version is compared as major * 10 + minor: 3.3 gives 33 and passes, 4.0 gives 40,
        // 3.2 gives 32 and fails.
        if (!context)
            result = std::string("failed ") + SDL_GetError();
        else if (major * 10 + minor < 33)
            result = "failed the context is OpenGL " + std::to_string(major) + "." + std::to_string(minor);
        else
        {
            // The list is read while the context is alive, so the libraries loaded for it are
            // included.
            result = "ok\n";
            for (const std::string& library : mapped_libraries())
                result += library + "\n";
        }
    }
    write_all(answer, result);
    close(answer);
    // No clean-up: the driver's own may hang, and the answer is given.
    _exit(0);
}

long milliseconds_now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return long(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

Gl_probe_result probe_gl(int timeout_seconds)
{
    Gl_probe_result result;
    int answer[2];
    if (pipe(answer) != 0)
    {
        result.problem = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    // After the fork each side closes the pipe end it does not use; the parent's read sees end of
    // file only once the child's write end is closed.
    const pid_t child = fork();
    if (child < 0)
    {
        result.problem = std::string("fork: ") + std::strerror(errno);
        close(answer[0]), close(answer[1]);
        return result;
    }
    if (child == 0)
    {
        close(answer[0]);
        probe_in_child(answer[1]);
    }
    close(answer[1]);

    std::string text;
    // With timeout_seconds 5 the deadline lies 5000 ms ahead; each poll waits only the time left,
    // so signals and partial reads never stretch the total.
    const long deadline = milliseconds_now() + timeout_seconds * 1000L;
    bool timed_out = false;
    for (;;)
    {
        const long left = deadline - milliseconds_now();
        if (left <= 0)
        {
            timed_out = true;
            break;
        }
        pollfd waiting{answer[0], POLLIN, 0};
        const int ready = poll(&waiting, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        // A zero from poll means the time left ran out; going round lets the deadline check set
        // timed_out.
        if (ready <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = read(answer[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // End of file, the child having closed its end or exited, or a read error ends the answer.
        if (got <= 0)
            break;
        text.append(buffer, size_t(got));
    }
    close(answer[0]);
    // A timed-out child may be stuck in the driver; killing it first keeps the waitpid below from
    // blocking.
    if (timed_out)
        kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }

    // A timeout or a crash signal wins over any text received, so an "ok" from a child that then
    // died of a signal is not a pass; text that is neither answer, such as nothing at all, gets
    // the generic message.
    if (timed_out)
        result.problem = "the OpenGL driver did not answer within " + std::to_string(timeout_seconds) + " seconds";
    else if (WIFSIGNALED(status))
        result.problem = std::string("the OpenGL driver crashed (") + strsignal(WTERMSIG(status)) + ")";
    else if (text.compare(0, 3, "ok\n") == 0)
    {
        // Everything after the "ok" line is one library path per line; blank lines are dropped.
        result.passed = true;
        std::istringstream lines(text.substr(3));
        std::string library;
        while (std::getline(lines, library))
            if (!library.empty())
                result.libraries.push_back(library);
    }
    else
        result.problem = text.compare(0, 7, "failed ") == 0 ? text.substr(7) : "no answer from the OpenGL probe";
    return result;
}
