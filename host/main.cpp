// The host program: loads the engine library that sits beside it and hands
// it the process through start_engine. The whole game runs inside that call.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

const char* const k_usage =
    "usage: game [--game-dir DIR]\n"
    "\n"
    "Runs the game whose data (archives, loose files, scripts) lies in DIR,\n"
    "by default the current directory.\n";

std::string executable_directory()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    path[length] = '\0';
    std::string directory(path);
    const size_t slash = directory.rfind('/');
    return slash == std::string::npos ? "." : directory.substr(0, slash);
}

} // namespace

int main(int argc, char** argv)
{
    const char* game_dir = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
        {
            std::fputs(k_usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--game-dir") == 0)
        {
            if (i + 1 == argc)
            {
                std::fprintf(stderr, "game: --game-dir needs a directory\n%s", k_usage);
                return 2;
            }
            game_dir = argv[++i];
            continue;
        }
        std::fprintf(stderr, "game: unknown argument '%s'\n%s", argv[i], k_usage);
        return 2;
    }

    // Resolve the library before changing directory: the host may have been
    // started through a relative path.
    const std::string library = executable_directory() + "/../lib/libengine.so";

    if (game_dir && chdir(game_dir) != 0)
    {
        std::fprintf(stderr, "game: cannot enter game directory '%s': %s\n", game_dir, std::strerror(errno));
        return 1;
    }

    // Global symbols: extension modules of the embedded interpreter resolve
    // the interpreter's API through the engine's dependencies.
    void* engine = dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!engine)
    {
        std::fprintf(stderr, "game: cannot load the engine: %s\n", dlerror());
        return 1;
    }
    using Start_engine = void (*)();
    auto start_engine = reinterpret_cast<Start_engine>(dlsym(engine, "start_engine"));
    if (!start_engine)
    {
        std::fprintf(stderr, "game: the engine has no start_engine: %s\n", dlerror());
        return 1;
    }
    start_engine();
    return 0;
}
