// A crash of the demo with the crash handler against the same crash
// without it: the time from the fault to the end of the process (the
// handler writes the report, the helper stops the threads, lists their
// stacks and writes the dump), and the size of the dump. Aim: seconds, not
// minutes.
//
// The demo runs from its archives with one loose start module that starts
// the game, draws a few frames of the harbour, notes the time and reads
// address 0 through ctypes; without the handler it first gives SIGSEGV its
// default action back.
//
//   build/bin/bench_crash [runs, default 3]

#include "temp_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

const char* const k_start = R"(import ctypes, os, signal, sys, time
from engine import tolbek4, utils

def start():
    game = tolbek4.Tolbek4()
    game.init(False)
    hub = utils.Game_hub.get_instance()
    hub.get_scene_manager().set_current_scene("scenes/harbour")
    for _ in range(5):
        game.handle_event(utils.Event("idle", hub))
    if os.environ.get("BENCH_WITHOUT_HANDLER"):
        signal.signal(signal.SIGSEGV, signal.SIG_DFL)
    print("fault at %.6f" % time.clock_gettime(time.CLOCK_MONOTONIC))
    sys.stdout.flush()
    ctypes.c_int.from_address(0).value
)";

double monotonic()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + now.tv_nsec * 1e-9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Seconds from the fault to the process's end; negative when it did not
// crash as planned.
double crash_once(const std::string& game_dir, const std::string& home, bool with_handler)
{
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable)
        variables.push_back(*variable);
    variables.insert(variables.end(), {"XDG_DATA_HOME=" + home, "SDL_VIDEODRIVER=offscreen", "DISPLAY=:bench",
                                       "WAYLAND_DISPLAY="});
    if (!with_handler)
        variables.push_back("BENCH_WITHOUT_HANDLER=1");
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(&variable[0]);
    envp.push_back(nullptr);
    std::string program = std::string(BENCH_BIN_DIR) + "/game", flag = "--game-dir", folder = game_dir;
    char* argv[] = {&program[0], &flag[0], &folder[0], nullptr};
    const std::string output = home + "/output.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int status = 0;
    double ended = 0.0;
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data()) == 0)
    {
        waitpid(child, &status, 0);
        ended = monotonic();
    }
    posix_spawn_file_actions_destroy(&actions);
    const std::string printed = read_file(output);
    const size_t at = printed.find("fault at ");
    if (!WIFSIGNALED(status) || at == std::string::npos)
        return -1.0;
    return ended - std::atof(printed.c_str() + at + 9);
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // The demo's archives, and the loose start module over them.
    Temp_dir game;
    if (DIR* dir = opendir(BENCH_RUN_DIR))
    {
        while (dirent* entry = readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name.find(".meta") != std::string::npos || name.find(".d0") != std::string::npos)
                symlink((std::string(BENCH_RUN_DIR) + "/" + name).c_str(), (game.path() + "/" + name).c_str());
        }
        closedir(dir);
    }
    mkdir((game.path() + "/python").c_str(), 0755);
    mkdir((game.path() + "/python/tolbek4").c_str(), 0755);
    std::ofstream(game.path() + "/python/tolbek4/start.py") << k_start;

    std::vector<double> with, without;
    std::string dump;
    for (int i = 0; i < runs; ++i)
    {
        Temp_dir home;
        with.push_back(crash_once(game.path(), home.path(), true));
        dump = read_file(home.path() + "/kelvara/kelvara-crash-2.txt");
        struct stat core{};
        if (i == 0 && stat((home.path() + "/kelvara/kelvara-crash-2.core").c_str(), &core) == 0)
            std::printf("dump: %.1f MB in the file (%.1f MB of address space), report: %zu bytes\n",
                        core.st_blocks * 512 / 1e6, core.st_size / 1e6, dump.size());
        Temp_dir bare_home;
        without.push_back(crash_once(game.path(), bare_home.path(), false));
    }
    if (*std::min_element(with.begin(), with.end()) < 0 || *std::min_element(without.begin(), without.end()) < 0)
    {
        std::fprintf(stderr, "bench_crash: the demo did not crash as planned (build the demo_archives target)\n");
        return 1;
    }
    std::printf("fault to the end of the process, median of %d runs:\n", runs);
    std::printf("  with the crash handler:    %7.3f s\n", median(with));
    std::printf("  without it:                %7.3f s\n", median(without));
    std::printf("  the report and dump add:   %7.3f s (aim: seconds, not minutes)\n", median(with) - median(without));
    return 0;
}
