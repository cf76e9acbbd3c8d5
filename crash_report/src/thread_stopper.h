#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Stops every thread of a process by tracing it (PTRACE_SEIZE and
// PTRACE_INTERRUPT) and lets them go on again (PTRACE_DETACH), so that its
// stacks and memory can be read while nothing changes them.
class Thread_stopper
{
public:
    explicit Thread_stopper(pid_t pid) : m_pid(pid) {}
    ~Thread_stopper() { release(); }

    Thread_stopper(const Thread_stopper&) = delete;
    Thread_stopper& operator=(const Thread_stopper&) = delete;

    // False when the system does not let this process trace it; `failure`
    // then says why.
    bool stop_all();
    void release();

    const std::vector<pid_t>& threads() const { return m_threads; }
    const std::string& failure() const { return m_failure; }

private:
    pid_t m_pid;
    std::vector<pid_t> m_threads;
    std::string m_failure;
};
