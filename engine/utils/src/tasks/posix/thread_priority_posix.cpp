#include "tasks/thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

Background_priority lower_current_thread_priority()
{
    sched_param parameters{};
    parameters.sched_priority = 0;
    if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &parameters) == 0)
        return Background_priority::idle;
    // On Linux a nice value set for one thread id affects only that thread.
    const auto thread_id = static_cast<id_t>(syscall(SYS_gettid));
    if (setpriority(PRIO_PROCESS, thread_id, 19) == 0)
        return Background_priority::lowest;
    return Background_priority::normal;
}
