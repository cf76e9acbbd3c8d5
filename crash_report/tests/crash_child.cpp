// A program that crashes as asked, with the engine's crash handler
// installed, for the crash tests. Each way of crashing has a function of its
// own; the line that crashes carries a "crash:" marker the tests look for.
//
// usage: crash_child MODE DATA_FOLDER

#include "core/assertion.h"
#include "core/log.h"
#include "crash/crash_files.h"
#include "crash/crash_handler.h"
#include "file_map.h"
#include "script/python_embedder.h"
#include "tasks/task_queue.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

extern "C" {

__attribute__((noinline)) int crash_null_read(volatile int* pointer)
{
    return *pointer; // crash: null_read
}

__attribute__((noinline)) void crash_null_write(volatile int* pointer)
{
    *pointer = 42; // crash: null_write
}

__attribute__((noinline)) int crash_truncated_map(const char* folder)
{
    // An archive's data file, mapped as the archive provider maps it, is cut
    // short behind the game's back (a download started over).
    const std::string path = std::string(folder) + "/archive.d000";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ftruncate(fd, 8192) != 0)
        return -1;
    std::unique_ptr<File_map> map = File_map::create(path);
    std::unique_ptr<File_map_view> view = map ? map->create_view(4096, 4096) : nullptr;
    if (!view || ftruncate(fd, 0) != 0)
        return -1;
    return static_cast<const volatile char*>(view->get_data())[0]; // crash: truncated_map
}

__attribute__((noinline)) int crash_divide(volatile int divisor)
{
    return 1000 / divisor; // crash: divide
}

__attribute__((noinline)) int crash_recurse(int depth)
{
    volatile char padding[512];
    padding[depth % 512] = char(depth);
    if (depth < 0)
        return 0;
    return crash_recurse(depth + 1) + padding[0]; // crash: recurse
}

volatile int g_lamps_checked = 0;

__attribute__((noinline)) void crash_failed_assertion(int lamps)
{
    ENGINE_ASSERT(lamps == 1); // crash: assertion
    // Not a tail call: the function keeps its frame on the stack.
    g_lamps_checked = lamps;
}

__attribute__((noinline)) void crash_uncaught_exception()
{
    throw std::runtime_error("the lamp is out"); // crash: exception
}

} // extern "C"

namespace {

class Recursing_task : public Task
{
public:
    void task() override { crash_recurse(0); }
};

const char* const k_script = R"(
import ctypes, threading, time

def keeper_waits():
    time.sleep(60)

def keeper():
    keeper_waits()

threading.Thread(target=keeper, name="keeper", daemon=True).start()
time.sleep(0.3)

def read_the_log_book():
    return ctypes.c_int.from_address(0).value

def light_the_lamp():
    return read_the_log_book()

light_the_lamp()
)";

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: crash_child MODE DATA_FOLDER\n");
        return 2;
    }
    const std::string mode = argv[1];
    const std::string folder = std::string(argv[2]) + "/";
    const std::string log = Log::open_rotated(folder, "crashtest");
    Crash_settings settings;
    settings.folder = folder;
    settings.game_id = "crashtest";
    settings.run_number = Crash_files::run_number_of_log(log, "crashtest");
    settings.log_path = log;
    settings.full_memory = mode == "null_read_full";
    Crash_handler::install(settings);
    LOG_INFO("crash_child", "about to crash: %s", mode.c_str());

    if (mode == "null_read" || mode == "null_read_full")
        return crash_null_read(nullptr);
    if (mode == "null_write")
        crash_null_write(nullptr);
    else if (mode == "truncated_map")
        return crash_truncated_map(argv[2]);
    else if (mode == "divide")
        return crash_divide(0);
    else if (mode == "overflow_main")
        return crash_recurse(0);
    else if (mode == "overflow_worker")
    {
        Task_queue queue(1);
        auto* task = new Recursing_task;
        queue.add_task(task);
        task->wait();
    }
    else if (mode == "assertion")
        crash_failed_assertion(argc);
    else if (mode == "exception")
        crash_uncaught_exception();
    else if (mode == "python")
    {
        Python_embedder::initialize();
        Python_embedder::run_string(k_script);
    }
    else if (mode == "previous")
    {
        std::printf("previous report: %s\n", Crash_handler::get_previous_report().c_str());
        Log::close();
        return 0;
    }
    std::fprintf(stderr, "crash_child: no crash for mode %s\n", mode.c_str());
    return 3;
}
