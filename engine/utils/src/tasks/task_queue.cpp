/*
 * Runs queued tasks one at a time on a single worker thread and hands each finished one back to
 * whichever thread collects it. The worker moves a task from m_tasks to m_current_task, runs
 * task() without the lock, then files it in m_finished_tasks. Collecting it calls finished() under
 * the lock and deletes the task.
 */
#include "tasks/task_queue.h"

#include "core/assertion.h"
#include "core/log.h"
#include "crash/crash_handler.h"
#include "tasks/thread_priority.h"

using Lock = std::unique_lock<std::recursive_mutex>;

bool Task::set_priority(int priority)
{
    // Without a queue only the number changes; once queued, the queue must re-key the waiting
    // entry so that its m_tasks key stays equal to m_priority, which find_waiting relies on.
    if (m_queue)
        return m_queue->set_priority(this, priority);
    m_priority = priority;
    return true;
}

bool Task::check_finished()
{
    if (!DATA_CHECK(m_queue))
        return false;
    // remove_task runs only after is_task_finished has said yes, so a task that is still waiting
    // or running is left in place.
    return m_queue->is_task_finished(this) && m_queue->remove_task(this);
}

bool Task::wait()
{
    if (!DATA_CHECK(m_queue))
        return false;
    return m_queue->wait_until_finished(this) && m_queue->remove_task(this);
}

Task_queue::Task_queue(int count_threads)
{
    DATA_CHECK(count_threads == 1);
    // The worker starts last, in the constructor body, after every member is initialised, so run()
    // never sees a half-built queue.
    m_worker = std::thread([this] { run(); });
}

Task_queue::~Task_queue()
{
    {
        Lock lock(m_lock);
        ENGINE_ASSERT(m_current_task == 0);
        ENGINE_ASSERT(m_tasks.empty());
        m_stop = true;
    }
    // The worker is notified after the lock is released, and its loop tests m_stop before the
    // suspend count, so it leaves even while the queue is suspended.
    m_work_available.notify_all();
    m_worker.join();
    for (const Task* task : m_finished_tasks)
        delete task;
}

void Task_queue::run()
{
    // A stack overflow in a task is reported like one on the main thread.
    Crash_thread_guard crash_guard;
    if (lower_current_thread_priority() != Background_priority::idle)
        LOG_INFO("task_queue", "the background worker could not get idle priority");

    Lock lock(m_lock);
    while (!m_stop)
    {
        if (m_tasks.empty() || m_suspend_count > 0)
        {
            m_work_available.wait(lock);
            continue;
        }
        // The highest priority comes last in the map, and among equal
        // priorities the task inserted last.
        const auto next = std::prev(m_tasks.end());
        Task* task = next->second;
        m_tasks.erase(next);
        m_current_task = task;

        // The lock is dropped for the work so that other threads can add, query or re-prioritise
        // tasks meanwhile; m_current_task keeps this task counted as held.
        lock.unlock();
        task->task();
        lock.lock();

        m_finished_tasks.insert(task);
        m_current_task = nullptr;
        m_task_finished.notify_all();
    }
}

void Task_queue::add_task(Task* task)
{
    ENGINE_ASSERT(task && !task->m_queue);
    {
        Lock lock(m_lock);
        task->m_queue = this;
        m_tasks.emplace(task->m_priority, task);
    }
    m_work_available.notify_one();
}

Task_queue::Waiting_tasks::iterator Task_queue::find_waiting(const Task* task)
{
    // The search starts at the first entry with the task's priority, which is its key only because
    // every priority change of a waiting task also re-keys its entry.
    for (auto entry = m_tasks.lower_bound(task->m_priority); entry != m_tasks.end(); ++entry)
        if (entry->second == task)
            return entry;
    return m_tasks.end();
}

bool Task_queue::holds(const Task* task)
{
    return task == m_current_task || m_finished_tasks.count(task) || find_waiting(task) != m_tasks.end();
}

bool Task_queue::remove_task(Task* task)
{
    Lock lock(m_lock);
    const bool found = holds(task);
    if (!DATA_CHECK(found))
        return false;

    // A running task is waited for first; once it leaves m_current_task it is in m_finished_tasks,
    // so its finished() runs.
    m_task_finished.wait(lock, [this, task] { return m_current_task != task; });
    if (m_finished_tasks.count(task))
    {
        task->finished();
        m_finished_tasks.erase(task);
    }
    else
    {
        m_tasks.erase(find_waiting(task));
    }
    lock.unlock();
    delete task;
    return true;
}

void Task_queue::suspend()
{
    Lock lock(m_lock);
    ++m_suspend_count;
}

void Task_queue::resume()
{
    {
        Lock lock(m_lock);
        --m_suspend_count;
    }
    m_work_available.notify_one();
}

bool Task_queue::set_priority(Task* task, int priority)
{
    Lock lock(m_lock);
    if (task == m_current_task || m_finished_tasks.count(task))
    {
        task->m_priority = priority;
        return true;
    }
    const auto entry = find_waiting(task);
    const bool found = entry != m_tasks.end();
    if (!DATA_CHECK(found))
        return false;
    // Re-inserted behind the older tasks of its new priority, so it runs
    // before them.
    m_tasks.erase(entry);
    task->m_priority = priority;
    m_tasks.emplace(priority, task);
    return true;
}

bool Task_queue::is_task_finished(const Task* task) const
{
    Lock lock(m_lock);
    return m_finished_tasks.count(task) != 0;
}

bool Task_queue::wait_until_finished(const Task* task)
{
    Lock lock(m_lock);
    const bool found = holds(task);
    if (!DATA_CHECK(found))
        return false;
    m_task_finished.wait(lock, [this, task] { return m_finished_tasks.count(task) != 0; });
    return true;
}
