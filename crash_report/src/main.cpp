// The crash helper: started by the engine's crash handler when the game
// crashes, it stops the game's threads, adds their symbolic stacks to the
// report, writes an ELF core, enters the report in the game's log, and tells
// the game it may end. With a display it then shows the player a message,
// once the game's window is gone.
//
// usage: crash_report --pid P --tid T --signal S --name NAME --pc ADDRESS
//          --context ADDRESS --report FILE --core FILE --log FILE
//          --game-id ID --sync FD --done FD [--full-memory]

#include "core_writer.h"
#include "crash_log.h"
#include "stack_listing.h"
#include "thread_stopper.h"

#include "core/display_presence.h"

#include <SDL2/SDL.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Options
{
    pid_t pid = 0;
    pid_t tid = 0;
    int signal = 0;
    std::string name;
    uint64_t pc = 0;
    uint64_t context = 0;
    std::string report;
    std::string core;
    std::string log;
    std::string game_id;
    int sync = -1;
    int done = -1;
    bool full_memory = false;
};

bool parse(int argc, char** argv, Options& options)
{
    std::map<std::string, std::string> values;
    for (int i = 1; i < argc; ++i)
    {
        const std::string key = argv[i];
        if (key == "--full-memory")
            options.full_memory = true;
        else if (i + 1 < argc && key.compare(0, 2, "--") == 0)
            values[key.substr(2)] = argv[++i];
        else
            return false;
    }
    const auto number = [&](const char* key) { return std::strtoull(values[key].c_str(), nullptr, 0); };
    options.pid = pid_t(number("pid"));
    options.tid = pid_t(number("tid"));
    options.signal = int(number("signal"));
    options.name = values["name"];
    options.pc = number("pc");
    options.context = number("context");
    options.report = values["report"];
    options.core = values["core"];
    options.log = values["log"];
    options.game_id = values["game-id"];
    options.sync = values.count("sync") ? int(number("sync")) : -1;
    options.done = values.count("done") ? int(number("done")) : -1;
    return options.pid > 0 && options.tid > 0 && !options.report.empty();
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void append_file(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

// Older dumps of the game go: one is kept, the newest.
void remove_other_cores(const std::string& core, const std::string& game_id)
{
    const size_t slash = core.rfind('/');
    if (slash == std::string::npos || game_id.empty())
        return;
    const std::string folder = core.substr(0, slash + 1);
    const std::string stem = game_id + "-crash-";
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name.compare(0, stem.size(), stem) == 0 && name.size() > 5 &&
                name.compare(name.size() - 5, 5, ".core") == 0 && folder + name != core)
                unlink((folder + name).c_str());
        }
        closedir(dir);
    }
}

std::string debug_path()
{
    const char* path = std::getenv("ENGINE_DEBUG_PATH");
    return path ? path : "";
}

// The game's window must be gone before the message comes up, or it would
// sit behind a frozen full-screen picture.
void wait_for_the_game_to_end(pid_t pid)
{
    for (int i = 0; i < 200 && kill(pid, 0) == 0; ++i)
    {
        // A zombie child counts as gone.
        const std::string state = read_file("/proc/" + std::to_string(pid) + "/stat");
        const size_t paren = state.rfind(')');
        if (paren != std::string::npos && paren + 2 < state.size() && state[paren + 2] == 'Z')
            return;
        usleep(50 * 1000);
    }
}

void release_console()
{
    const int null = open("/dev/null", O_RDWR);
    if (null < 0)
        return;
    for (int fd = 0; fd <= 2; ++fd)
        dup2(null, fd);
    if (null > 2)
        close(null);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options))
    {
        std::fprintf(stderr, "crash_report: started by the engine's crash handler only\n");
        return 2;
    }
    if (options.sync >= 0)
    {
        char go = 0;
        while (read(options.sync, &go, 1) < 0 && errno == EINTR)
        {
        }
        close(options.sync);
    }

    const std::string report = read_file(options.report);
    std::string stacks;
    std::string core_line;
    {
        Thread_stopper stopper(options.pid);
        if (getenv("ENGINE_CRASH_REPORT_NO_TRACE") == nullptr && stopper.stop_all())
        {
            stacks = "Stacks:\n" + list_thread_stacks(options.pid, stopper.threads(), options.tid, options.pc,
                                                      debug_path());
            if (!options.core.empty())
            {
                remove_other_cores(options.core, options.game_id);
                Core_request request;
                request.path = options.core;
                request.pid = options.pid;
                request.threads = stopper.threads();
                request.crashed = options.tid;
                request.signal = options.signal;
                request.context = options.context;
                request.full_memory = options.full_memory;
                std::string problem;
                uint64_t bytes = 0;
                core_line = write_core(request, problem, bytes)
                                ? "Dump: " + options.core + " (" + std::to_string(bytes / (1024 * 1024)) +
                                      " MiB of memory)\n"
                                : "Dump: none (" + problem + ")\n";
            }
        }
        else
        {
            const std::string why =
                stopper.failure().empty() ? std::string("tracing was switched off") : stopper.failure();
            stacks = "Stacks (the game could not be traced: " + why +
                     "; the crashed thread's raw frames symbolised only):\n" + symbolise_raw_frames(report, debug_path());
            core_line = "Dump: none (the game could not be traced)\n";
        }
    }
    append_file(options.report, stacks + core_line);

    // The log: the report (without the script stacks, which are an entry of
    // their own), the script stacks, where the report is, the footer.
    const size_t scripts = report.find("Script stacks:\n");
    const std::string account = report.substr(0, scripts) + stacks + core_line;
    Crash_log log(options.log);
    log.entry("exception", "CRITICAL", account, __FILE__, __LINE__);
    if (scripts != std::string::npos)
        log.entry("python_embedder", "CRITICAL", report.substr(scripts), __FILE__, __LINE__);
    log.entry("exception", "CRITICAL", "crash report written to " + options.report, __FILE__, __LINE__);
    log.close();

    if (options.done >= 0)
    {
        while (write(options.done, "1", 1) < 0 && errno == EINTR)
        {
        }
        close(options.done);
    }
    // Whoever reads the game's output must not wait for the helper.
    release_console();

    if (has_display())
    {
        wait_for_the_game_to_end(options.pid);
        const std::string message = "The game ended by a crash (" + options.name + ").\n\nA report was written to\n" +
                                    options.report;
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, (options.game_id + " crashed").c_str(), message.c_str(),
                                 nullptr);
    }
    return 0;
}
