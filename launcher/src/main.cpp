// The launcher: checks that the machine can run the game (the processor's
// instruction set, OpenGL 3.3), prepares the environment the game's crash
// helper reads, and becomes the host program `game` of its installation
// (<install>/bin/game, beside it), with the same arguments.

#include "cpu_features.h"
#include "gl_probe.h"
#include "gl_probe_cache.h"
#include "launch_checks.h"
#include "message.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

class System_steps : public Launch_steps
{
public:
    bool processor_supported() override { return processor_has_baseline(); }
    bool remembered_pass() override { return m_cache.holds_pass(); }
    Gl_probe_result probe_gl() override { return ::probe_gl(); }
    void remember_pass(const Gl_probe_result& result) override { m_cache.remember(result); }

private:
    Gl_probe_cache m_cache{Gl_probe_cache::default_path()};
};

// <install>: the folder above the launcher's own bin folder.
std::string install_folder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "..";
    path[length] = '\0';
    std::string folder(path);
    for (int level = 0; level < 2; ++level)
    {
        const size_t slash = folder.rfind('/');
        folder = slash == std::string::npos || slash == 0 ? std::string("/") : folder.substr(0, slash);
    }
    return folder;
}

} // namespace

int main(int argc, char** argv)
{
    System_steps steps;
    const Launch_decision decision = decide_launch(steps);
    if (!decision.start)
    {
        tell_player(decision.caption, decision.message);
        if (!decision.detail.empty())
            std::fprintf(stderr, "launcher: %s\n", decision.detail.c_str());
        return 1;
    }

    // PATH, LD_LIBRARY_PATH and PYTHONPATH stay as they are: the host finds
    // the engine beside itself and the interpreter ignores the environment.
    const std::string install = install_folder();
    setenv("ENGINE_DEBUG_PATH", debug_search_path(install, std::getenv("ENGINE_DEBUG_PATH")).c_str(), 1);

    const std::string game = install + "/bin/game";
    argv[0] = const_cast<char*>(game.c_str());
    execv(game.c_str(), argv);
    tell_player("cannot start the game", "cannot start " + game + ": " + std::strerror(errno));
    return 1;
}
