/*
 * Implements Thread_stopper. stop_all seizes and interrupts each thread listed under
 * /proc/<pid>/task, listing them again until a pass finds no new one; release detaches every
 * recorded thread. m_threads is the state they share: stop_all appends to it, threads() exposes
 * it, and release, which the destructor also runs, empties it.
 */
#include "thread_stopper.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/ptrace.h>
#include <sys/wait.h>

namespace {

std::vector<pid_t> list_threads(pid_t pid)
{
    std::vector<pid_t> threads;
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* dir = opendir(folder.c_str()))
    {
        // The digit test skips "." and "..". The ids are sorted ascending.
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9')
                threads.push_back(static_cast<pid_t>(std::atoi(entry->d_name)));
        closedir(dir);
    }
    std::sort(threads.begin(), threads.end());
    return threads;
}

} // namespace

bool Thread_stopper::stop_all()
{
    // Threads may start while others are being stopped: list again until
    // the list holds no new one.
    for (;;)
    {
        bool added = false;
        for (pid_t tid : list_threads(m_pid))
        {
            if (std::find(m_threads.begin(), m_threads.end(), tid) != m_threads.end())
                continue;
            // Any failure other than the thread having ended detaches the threads already seized,
            // so that none of them stay stopped.
            if (ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0)
            {
                if (errno == ESRCH)
                    continue; // it ended meanwhile
                m_failure = std::string("tracing thread ") + std::to_string(tid) + ": " + std::strerror(errno);
                release();
                return false;
            }
            m_threads.push_back(tid);
            added = true;
            ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr);
            int status = 0;
            // This waits for the stop caused by PTRACE_INTERRUPT; __WALL lets waitpid take the
            // stop of a traced thread.
            while (waitpid(tid, &status, __WALL) < 0 && errno == EINTR)
            {
            }
        }
        // True only if some thread was seized. An empty task folder, as for a process that is
        // gone, gives false with m_failure left empty.
        if (!added)
            return !m_threads.empty();
    }
}

void Thread_stopper::release()
{
    for (pid_t tid : m_threads)
        ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
    m_threads.clear();
}
