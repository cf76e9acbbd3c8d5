/*
 * Exercises Task_queue and its worker thread through Recording_task, which writes each step it
 * reaches (task start and end, finished, deletion) to a shared Journal under a lock, so tests can
 * compare the order of events across threads. Tests keep a task running by making task() wait at a
 * Gate, or suspend the queue so added tasks wait unstarted; start_order reduces a journal to the
 * order in which tasks began. The journal's "deleted" lines show the queue deleting its tasks on
 * removal, on collection by check_finished and at teardown, so a test reads a task's fields before
 * that point.
 */
#include "tasks/task_queue.h"

#include "log_capture.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A one-way door that threads wait at until it opens.
class Gate
{
public:
    // The flag is set under the lock but the notify happens after it is released; waiters recheck
    // the flag, so opening before anyone waits still lets them pass.
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }

    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate covers both a gate already open before the wait and spurious wakeups.
        m_opened.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

// What the tasks of one test did, in order, from any thread.
class Journal
{
public:
    void add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(line);
    }

    // Returns a copy taken under the lock, so the caller can inspect it while worker threads keep
    // adding lines.
    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

class Recording_task : public Task
{
public:
    Recording_task(std::string name, Journal& journal, int priority = 0) : m_name(std::move(name)), m_journal(journal)
    {
        set_priority(priority);
    }
    // The "deleted" line lets tests see exactly when the queue frees a task.
    ~Recording_task() override { m_journal.add("deleted " + m_name); }

    void task() override
    {
        worker_thread = std::this_thread::get_id();
        m_journal.add("task " + m_name);
        // Opened after the "task" line is journaled, so a thread that passes started.wait() can
        // rely on that line being present.
        started.open();
        if (hold)
            hold->wait();
        m_journal.add("task end " + m_name);
    }

    void finished() override
    {
        // Recorded so a test can tell which thread ran finished() as opposed to task().
        collecting_thread = std::this_thread::get_id();
        m_journal.add("finished " + m_name);
        if (on_finished)
            on_finished();
    }

    // When set, task() waits for this gate before it ends.
    Gate* hold = nullptr;
    Gate started;
    std::function<void()> on_finished;
    std::thread::id worker_thread;
    std::thread::id collecting_thread;

private:
    std::string m_name;
    Journal& m_journal;
};

using Lines = std::vector<std::string>;

// Only the "task NAME" lines: the order in which the tasks started.
Lines start_order(const Lines& lines)
{
    // "task " is 5 characters and "task end " 9: for example "task five" gives "five", while "task
    // end five" is skipped.
    Lines starts;
    for (const std::string& line : lines)
        if (line.compare(0, 5, "task ") == 0 && line.compare(0, 9, "task end ") != 0)
            starts.push_back(line.substr(5));
    return starts;
}

} // namespace

TEST(Task_queue, highest_priority_runs_first_and_equal_priorities_last_in_first_out)
{
    Journal journal;
    Task_queue queue;
    queue.suspend();
    std::vector<Task*> tasks = {new Recording_task("five", journal, 5), new Recording_task("nine_a", journal, 9),
                                new Recording_task("nine_b", journal, 9), new Recording_task("one", journal, 1)};
    for (Task* task : tasks)
        queue.add_task(task);
    // Suspension kept all four waiting, so the order below comes from priority alone: 9 before 5
    // before 1, and among the two nines the later-added nine_b first.
    queue.resume();
    for (Task* task : tasks)
        EXPECT_TRUE(task->wait());
    EXPECT_EQ(start_order(journal.lines()), (Lines{"nine_b", "nine_a", "five", "one"}));
}

TEST(Task_queue, a_reprioritised_task_runs_before_older_tasks_of_its_new_priority)
{
    Journal journal;
    Task_queue queue;
    queue.suspend();
    auto* a = new Recording_task("a", journal, 5);
    auto* b = new Recording_task("b", journal, 5);
    auto* c = new Recording_task("c", journal, 1);
    for (Task* task : {a, b, c})
        queue.add_task(task);
    // c moves from 1 to 5 and goes ahead of a, the older task at 5; b drops to 0 and runs last,
    // giving c, a, b.
    EXPECT_TRUE(c->set_priority(5));
    EXPECT_EQ(c->get_priority(), 5);
    EXPECT_TRUE(b->set_priority(0));
    queue.resume();
    for (Task* task : {a, b, c})
        task->wait();
    EXPECT_EQ(start_order(journal.lines()), (Lines{"c", "a", "b"}));
}

TEST(Task_queue, suspension_counts_and_only_stops_new_tasks_from_starting)
{
    Journal journal;
    Task_queue queue;
    Gate hold;
    auto* running = new Recording_task("running", journal);
    running->hold = &hold;
    queue.add_task(running);
    // Waiting here guarantees the worker is inside task() before the queue is suspended.
    running->started.wait();

    queue.suspend();
    // Two suspends need two resumes: after one resume, 50 ms later the waiting task still has not
    // started.
    queue.suspend();
    auto* waiting = new Recording_task("waiting", journal);
    queue.add_task(waiting);
    // Opening the gate shows that suspension does not stop the task already running.
    hold.open();
    EXPECT_TRUE(running->wait());
    queue.resume();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(waiting->check_finished());
    EXPECT_EQ(start_order(journal.lines()), Lines{"running"});

    queue.resume();
    EXPECT_TRUE(waiting->wait());
    EXPECT_EQ(start_order(journal.lines()), (Lines{"running", "waiting"}));

    // Below zero the queue still runs.
    queue.resume();
    auto* late = new Recording_task("late", journal);
    queue.add_task(late);
    EXPECT_TRUE(late->wait());
}

TEST(Task_queue, check_finished_leaves_a_running_task_alone_and_collects_a_finished_one)
{
    Journal journal;
    Task_queue queue;
    Gate hold;
    auto* task = new Recording_task("t", journal, 3);
    task->hold = &hold;
    queue.add_task(task);
    task->started.wait();

    // A running task cannot be collected yet, so this returns false and leaves it in place.
    EXPECT_FALSE(task->check_finished());
    // The running task only keeps the new number.
    EXPECT_TRUE(task->set_priority(7));
    EXPECT_EQ(task->get_priority(), 7);
    hold.open();
    // Only task() has ended at this point; finished() waits for a collector, so the journal has no
    // "finished" line yet.
    while (!queue.is_task_finished(task))
        std::this_thread::yield();
    EXPECT_EQ(journal.lines(), (Lines{"task t", "task end t"}));

    // Copied before check_finished, which deletes the task.
    const std::thread::id worker = task->worker_thread;
    std::thread::id collector;
    task->on_finished = [&] { collector = std::this_thread::get_id(); };
    // Collection runs finished() on the calling thread, then deletes the task, as the journal and
    // the thread ids show.
    EXPECT_TRUE(task->check_finished());
    EXPECT_EQ(journal.lines(), (Lines{"task t", "task end t", "finished t", "deleted t"}));
    EXPECT_EQ(collector, std::this_thread::get_id());
    EXPECT_NE(worker, collector);
}

TEST(Task_queue, removing_a_waiting_task_deletes_it_without_either_step)
{
    Journal journal;
    Task_queue queue;
    queue.suspend();
    auto* task = new Recording_task("w", journal, 2);
    queue.add_task(task);
    // A task that never started is deleted directly: neither task() nor finished() runs.
    EXPECT_TRUE(queue.remove_task(task));
    EXPECT_EQ(journal.lines(), Lines{"deleted w"});
    queue.resume();
}

TEST(Task_queue, removing_a_running_task_waits_for_its_end_and_runs_finished)
{
    Journal journal;
    Task_queue queue;
    Gate hold;
    auto* task = new Recording_task("r", journal);
    task->hold = &hold;
    queue.add_task(task);
    task->started.wait();

    // The 30 ms delay makes remove_task block on a running task; "gate opened" landing before
    // "task end r" and "removed" proves the call waited for the end, then ran finished() and
    // deleted the task before returning.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        journal.add("gate opened");
        hold.open();
    });
    EXPECT_TRUE(queue.remove_task(task));
    journal.add("removed");
    opener.join();
    EXPECT_EQ(journal.lines(), (Lines{"task r", "gate opened", "task end r", "finished r", "deleted r", "removed"}));
}

TEST(Task_queue, tasks_it_does_not_hold_are_refused)
{
    Journal journal;
    Task_queue queue;
    // A stack object the queue never held; each call logs a failed assertion and returns false
    // instead of touching the task.
    Recording_task stranger("s", journal);
    Log_capture capture;
    EXPECT_FALSE(queue.remove_task(&stranger));
    EXPECT_FALSE(queue.set_priority(&stranger, 4));
    EXPECT_FALSE(queue.wait_until_finished(&stranger));
    EXPECT_FALSE(stranger.check_finished());
    // The first three come from the queue's lookup; check_finished on a task never added fails on
    // the task's own queue link.
    EXPECT_EQ(capture.messages(), (Lines{"Assertion failed! (found).", "Assertion failed! (found).",
                                         "Assertion failed! (found).", "Assertion failed! (m_queue)."}));
}

TEST(Task_queue, finished_may_call_back_into_the_queue)
{
    Journal journal;
    Task_queue queue;
    auto* first = new Recording_task("first", journal);
    Recording_task* follow_up = nullptr;
    // The follow-up is added from inside finished(), which runs while the queue is collecting the
    // first task; the test passes only if that call back into the queue does not block.
    first->on_finished = [&] {
        follow_up = new Recording_task("follow_up", journal);
        queue.add_task(follow_up);
    };
    queue.add_task(first);
    EXPECT_TRUE(first->wait());
    ASSERT_NE(follow_up, nullptr);
    EXPECT_TRUE(follow_up->wait());
    EXPECT_EQ(start_order(journal.lines()), (Lines{"first", "follow_up"}));
}

TEST(Task_queue, the_worker_runs_at_the_lowest_priority_granted)
{
    Journal journal;
    Task_queue queue;
    int policy = -1;
    int nice_value = 0;
    // Probe reads the scheduling policy and nice value of the thread that runs task(), which is
    // the worker.
    struct Probe : Task
    {
        int* policy;
        int* nice_value;
        void task() override
        {
            *policy = sched_getscheduler(0);
            *nice_value = getpriority(PRIO_PROCESS, 0);
        }
    };
    auto* probe = new Probe;
    probe->policy = &policy;
    probe->nice_value = &nice_value;
    queue.add_task(probe);
    probe->wait();
    // Either SCHED_IDLE or the lowest nice value of 19 is accepted, whichever the system granted.
    EXPECT_TRUE(policy == SCHED_IDLE || nice_value == 19) << policy << " " << nice_value;
}

TEST(Task_queue, teardown_frees_uncollected_finished_tasks)
{
    Journal journal;
    {
        Task_queue queue;
        auto* task = new Recording_task("orphan", journal);
        queue.add_task(task);
        // The task finishes but is never collected, so teardown deletes it without running
        // finished().
        while (!queue.is_task_finished(task))
            std::this_thread::yield();
    }
    EXPECT_EQ(journal.lines(), (Lines{"task orphan", "task end orphan", "deleted orphan"}));
}

TEST(Task_queue, a_worker_count_other_than_one_is_refused)
{
    Log_capture capture;
    Journal journal;
    // The assertion is logged, yet the queue still runs tasks, as the task below shows.
    Task_queue queue(2);
    EXPECT_EQ(capture.messages(), Lines{"Assertion failed! (count_threads == 1)."});
    auto* task = new Recording_task("t", journal);
    queue.add_task(task);
    EXPECT_TRUE(task->wait());
}

TEST(Task_queue_death, destroying_a_queue_with_a_waiting_task_fails_its_assertion)
{
    // The threadsafe style starts the death test's child by re-executing the test program rather
    // than by forking alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            // The log's console copy goes to standard output; the check reads standard error.
            dup2(STDERR_FILENO, STDOUT_FILENO);
            Journal journal;
            Task_queue queue;
            queue.suspend();
            queue.add_task(new Recording_task("left", journal));
        },
        "Assertion failed! \\(m_tasks.empty\\(\\)\\)\\.");
}

// Only an assertion on an empty task list at queue destruction ends the child; the pattern escapes
// the regex characters in that message.
TEST(Task_queue, a_running_task_reads_its_priority_while_the_owner_changes_it)
{
    // As a scene switch does: the worker's task reads its priority while the
    // main thread gives it a new one. The sanitizer run checks the two
    // threads for a data race.
    class Priority_reader : public Task
    {
    public:
        void task() override
        {
            started.open();
            int last = get_priority();
            // Spins until the owner's last write, 99, becomes visible to the worker.
            while (last != 99)
            {
                std::this_thread::yield();
                last = get_priority();
            }
            seen = last;
        }
        Gate started;
        int seen = 0;
    };
    Task_queue queue;
    auto* task = new Priority_reader;
    queue.add_task(task);
    task->started.wait();
    for (int priority = 1; priority <= 99; ++priority)
        EXPECT_TRUE(task->set_priority(priority));
    // wait_until_finished returns after task() ends while the queue still holds the task, so seen
    // can be read here and remove_task afterwards finds it.
    ASSERT_TRUE(queue.wait_until_finished(task));
    EXPECT_EQ(task->seen, 99);
    EXPECT_TRUE(queue.remove_task(task));
}
