// A plug-in host: the engine library drawing into another program's window.
// It opens a window, loads the engine library, hands the window over through
// the plug-in entry points, starts the interpreter, lets the engine register
// its script modules and runs a page script (embed_page.py beside this
// program) that plays the game in that window.

#include "plugin/npapi_types.h"

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <SDL2/SDL.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const k_usage =
    "usage: embed_host [--game-dir DIR] [--frames N] [--screenshot PATH]\n"
    "\n"
    "Plays the game whose archives lie in DIR inside this program's window,\n"
    "with the engine as its plug-in. Without a display it draws N frames\n"
    "(default 60) off screen and writes a screenshot (default\n"
    "DIR/screenshots/embed_host.png); with one it runs until the window\n"
    "closes.\n";

// readlink does not terminate its result, so one byte is kept for the terminator;
// /opt/g/bin/embed_host yields /opt/g/bin, and any failure yields the current directory.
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

bool has_display()
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland);
}

template <typename Function>
Function symbol(void* library, const char* name)
{
    return reinterpret_cast<Function>(dlsym(library, name));
}

// Makes a Python single-quoted literal, escaping backslash and quote: a'b\c becomes 'a\'b\\c'.
std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
    {
        if (c == '\\' || c == '\'')
            out += '\\';
        out += c;
    }
    return out + "'";
}

} // namespace

int main(int argc, char** argv)
{
    const char* game_dir = nullptr;
    // -1 means not given; headless runs turn it into 60, and windowed runs pass 0 to the page.
    long frames = -1;
    std::string screenshot;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h")
        {
            std::fputs(k_usage, stdout);
            return 0;
        }
        if ((argument == "--game-dir" || argument == "--frames" || argument == "--screenshot") && i + 1 == argc)
        {
            std::fprintf(stderr, "embed_host: %s needs a value\n%s", argv[i], k_usage);
            return 2;
        }
        if (argument == "--game-dir")
            game_dir = argv[++i];
        else if (argument == "--frames")
            frames = std::strtol(argv[++i], nullptr, 10);
        else if (argument == "--screenshot")
            screenshot = argv[++i];
        else
        {
            std::fprintf(stderr, "embed_host: unknown argument '%s'\n%s", argv[i], k_usage);
            return 2;
        }
    }

    // Both paths are built from the executable's directory before the chdir below, so a relative
    // start path still resolves.
    const std::string directory = executable_directory();
    const std::string library = directory + "/../lib/libengine.so";
    const std::string page = directory + "/embed_page.py";
    if (game_dir && chdir(game_dir) != 0)
    {
        std::fprintf(stderr, "embed_host: cannot enter game directory '%s': %s\n", game_dir, std::strerror(errno));
        return 1;
    }
    const bool headless = !has_display();
    if (headless)
    {
        // The last argument 0 keeps a driver the user already chose.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (frames < 0)
            frames = 60;
        if (screenshot.empty())
        {
            // An existing folder makes mkdir fail, which is ignored; the path is made absolute
            // from the game directory entered above.
            mkdir("screenshots", 0755);
            char cwd[PATH_MAX];
            screenshot = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/screenshots/embed_host";
        }
    }

    // The host's window: the engine makes its OpenGL context in it.
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
    {
        std::fprintf(stderr, "embed_host: cannot start SDL: %s\n", SDL_GetError());
        return 1;
    }
    // SDL_WINDOW_OPENGL is needed because an NPWindowTypeSDL record must carry a window made with
    // it; headless runs keep the window hidden.
    SDL_Window* window = SDL_CreateWindow("embed_host", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1024, 768,
                                          SDL_WINDOW_OPENGL | (headless ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN));
    if (!window)
    {
        std::fprintf(stderr, "embed_host: cannot open a window: %s\n", SDL_GetError());
        return 1;
    }

    // RTLD_GLOBAL makes the engine's symbols visible to libraries loaded after it.
    void* engine = dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!engine)
    {
        std::fprintf(stderr, "embed_host: cannot load the engine: %s\n", dlerror());
        return 1;
    }
    auto initialise = symbol<NPError (*)(NPNetscapeFuncs*)>(engine, "NP_Initialize");
    auto entry_points = symbol<NPError (*)(NPPluginFuncs*)>(engine, "NP_GetEntryPoints");
    auto shutdown = symbol<NPError (*)()>(engine, "NP_Shutdown");
    auto init_modules = symbol<int (*)()>(engine, "_init_python_modules");
    if (!initialise || !entry_points || !shutdown || !init_modules)
    {
        std::fprintf(stderr, "embed_host: the engine lacks the plug-in entry points\n");
        return 1;
    }
    NPNetscapeFuncs browser{sizeof(NPNetscapeFuncs), 27};
    // Zeroed, with size set to its own size: NP_GetEntryPoints refuses a table of any other size.
    NPPluginFuncs plugin{};
    plugin.size = sizeof plugin;
    if (initialise(&browser) != NPERR_NO_ERROR || entry_points(&plugin) != NPERR_NO_ERROR)
    {
        std::fprintf(stderr, "embed_host: the engine refused to start as a plug-in\n");
        return 1;
    }
    NPP_t instance{nullptr, nullptr};
    char mime[] = "application/x-engine";
    // The engine's new_instance returns NPERR_NO_ERROR whatever it gets.
    plugin.newp(mime, &instance, 1, 0, nullptr, nullptr, nullptr);
    NPWindow record{};
    record.window = window;
    record.width = 1024;
    record.height = 768;
    // The engine reads only window and type: SDL makes it wrap the pointer as an SDL window rather
    // than a native id.
    record.type = NPWindowTypeSDL;
    if (plugin.setwindow(&instance, &record) != NPERR_NO_ERROR)
    {
        std::fprintf(stderr, "embed_host: the engine did not take the window\n");
        return 1;
    }

    PyConfig config;
    // In isolated mode the interpreter ignores the environment and user site folders; it also
    // installs no signal handlers, imports no site module and writes no bytecode.
    PyConfig_InitIsolatedConfig(&config);
    config.install_signal_handlers = 0;
    config.site_import = 0;
    config.write_bytecode = 0;
    const PyStatus status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status))
    {
        std::fprintf(stderr, "embed_host: cannot start the interpreter\n");
        return 1;
    }
    // Called only once the interpreter is running, since it registers the engine's script modules
    // in it.
    init_modules();
    // Defines embed_host in __main__ for the page, such as {'frames': 60, 'screenshot':
    // '/g/screenshots/embed_host'} for a headless run in /g.
    const std::string options = "embed_host = {'frames': " + std::to_string(frames < 0 ? 0 : frames) +
                                ", 'screenshot': " + quoted(screenshot) + "}\n";
    int result = PyRun_SimpleString(options.c_str());
    // The page is opened only when the options ran without a Python error.
    FILE* script = result == 0 ? std::fopen(page.c_str(), "r") : nullptr;
    if (!script)
        std::fprintf(stderr, "embed_host: cannot read the page script %s\n", page.c_str());
    else
    {
        result = PyRun_SimpleFileEx(script, page.c_str(), 1);
    }

    // The engine is destroyed and shut down while the interpreter and the window still exist.
    plugin.destroy(&instance, nullptr);
    shutdown();
    Py_FinalizeEx();
    SDL_DestroyWindow(window);
    SDL_Quit();
    // Success needs the page to have been read and both the options and the page to have run
    // without error.
    return script && result == 0 ? 0 : 1;
}
