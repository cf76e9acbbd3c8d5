#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

class Task_queue;

// One unit of background work in two steps: task() runs on the queue's
// worker thread, then finished() runs on the thread that collects the task
// (normally the main thread, which owns the objects the results go to).
// A task is created by its owner, added to a queue and later collected with
// check_finished, wait or Task_queue::remove_task, each of which deletes it.
// finished() runs exactly once, and only after task() has run.
class Task
{
public:
    Task() = default;
    virtual ~Task() = default;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // The hand-over. Runs with the queue's lock held (the lock is re-entrant,
    // so it may call the queue), and must not wait for another running task.
    virtual void finished() {}
    // The work, on the worker thread, without the queue's lock.
    virtual void task() {}

    int get_priority() const { return m_priority; }
    // Higher runs first. A waiting task moves to its new place; a running or
    // finished one only keeps the number. False when the queue refused.
    bool set_priority(int priority);
    // When task() has returned: collects the task (finished(), then the task
    // is deleted) and true. Otherwise false, and the task is left alone.
    bool check_finished();
    // Blocks until task() has returned, then collects the task. False
    // (logged) when the task is in no queue.
    bool wait();

private:
    friend class Task_queue;

    Task_queue* m_queue = nullptr;
    // Read by the task's own work on the worker while the owner may change
    // it on its thread (a scene switch re-prioritises what is loading).
    std::atomic<int> m_priority{0};
};

// Runs tasks on one background thread at the lowest scheduling priority the
// platform grants, always the waiting task of highest priority; among equal
// priorities the one added (or re-prioritised) last runs first. A running
// task always runs to its end. While suspended, no new task starts; suspend
// and resume nest by counting, and a count at or below zero runs.
class Task_queue
{
public:
    // The worker count must be 1; another count is logged and refused (the
    // refusal is left for the script layer) and one worker runs all the same.
    explicit Task_queue(int count_threads = 1);
    // Every task must have been collected or removed: none may still wait or
    // run. Finished tasks nobody collected are deleted without finished().
    ~Task_queue();

    Task_queue(const Task_queue&) = delete;
    Task_queue& operator=(const Task_queue&) = delete;

    // Queues the task under its current priority; the queue deletes it when
    // it is collected or removed.
    void add_task(Task* task);
    // Deletes the task. A waiting task goes without running either step; a
    // running one is first waited for; a finished one gets its finished()
    // first. Refused (logged, false; nothing deleted) for a task this queue
    // does not hold.
    bool remove_task(Task* task);
    void suspend();
    void resume();
    // As Task::set_priority, which calls it.
    bool set_priority(Task* task, int priority);
    bool is_task_finished(const Task* task) const;
    // Blocks until the task's task() has returned; false (logged) for a task
    // this queue does not hold.
    bool wait_until_finished(const Task* task);

private:
    using Waiting_tasks = std::multimap<int, Task*>;

    void run();
    // The task's entry among the waiting ones, or end().
    Waiting_tasks::iterator find_waiting(const Task* task);
    bool holds(const Task* task);

    // Guards every field below. Re-entrant, since finished() runs under it.
    mutable std::recursive_mutex m_lock;
    // Signalled when a task is added, the queue resumes or stops.
    std::condition_variable_any m_work_available;
    // Signalled when a task() has returned.
    std::condition_variable_any m_task_finished;
    bool m_stop = false;
    int m_suspend_count = 0;
    Task* m_current_task = nullptr;
    Waiting_tasks m_tasks;
    std::set<const Task*> m_finished_tasks;
    std::thread m_worker;
};
