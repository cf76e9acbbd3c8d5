// Starting the demo through the launcher against starting the host itself,
// whole programs: from the start to the first frame (the demo ends itself
// after one frame, ENGINE_EXIT_AFTER_FRAMES=1). The launcher with a
// remembered OpenGL probe adds an exec and a few file checks: aim at most
// 1.05 times the host. The cold start, which runs the probe, is printed too.
// Runs alternate; medians count.
//
//   build/bin/bench_launcher [runs, default 7]

#include "temp_dir.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Seconds from spawning the program to its end; negative when it failed.
double run(const std::string& program, const std::vector<std::string>& environment)
{
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable)
        variables.push_back(*variable);
    variables.insert(variables.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(&variable[0]);
    envp.push_back(nullptr);
    std::string game_dir = BENCH_RUN_DIR;
    std::string flag = "--game-dir";
    std::string name = program;
    char* argv[] = {&name[0], &flag[0], &game_dir[0], nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    int status = -1;
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data()) == 0)
        waitpid(child, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    Temp_dir home, cache;
    // A display is announced, so the demo does not take its tour; SDL draws
    // off screen all the same.
    const std::vector<std::string> environment = {
        "XDG_DATA_HOME=" + home.path(), "XDG_CACHE_HOME=" + cache.path(), "SDL_VIDEODRIVER=offscreen",
        "DISPLAY=:bench", "WAYLAND_DISPLAY=", "ENGINE_EXIT_AFTER_FRAMES=1"};
    const std::string host = std::string(BENCH_BIN_DIR) + "/game";
    const std::string launcher = std::string(BENCH_BIN_DIR) + "/launcher";
    const std::string remembered = cache.path() + "/adventure-engine/gl-probe";

    if (run(host, environment) < 0 || run(launcher, environment) < 0)
    {
        std::fprintf(stderr, "bench_launcher: the demo did not start (build the demo_archives target)\n");
        return 1;
    }
    std::vector<double> host_times, warm_times, cold_times;
    for (int i = 0; i < runs; ++i)
    {
        host_times.push_back(run(host, environment));
        warm_times.push_back(run(launcher, environment));
        std::remove(remembered.c_str());
        cold_times.push_back(run(launcher, environment));
    }
    const double plain = median(host_times), warm = median(warm_times), cold = median(cold_times);
    std::printf("start to the first frame, median of %d runs:\n", runs);
    std::printf("  host:                       %7.3f s\n", plain);
    std::printf("  launcher, probe remembered: %7.3f s\n", warm);
    std::printf("  launcher, probe run:        %7.3f s (the probe: %.3f s)\n", cold, cold - warm);
    std::printf("  launcher (remembered) / host: %.3f (aim: at most 1.05)\n", warm / plain);
    return 0;
}
