/*
 * Keeps an on-disk record of an OpenGL probe result and later checks whether it still holds. After
 * a header line come sorted "env" lines for the driver-related environment variables and "lib"
 * lines giving each library's path, size and modification time in nanoseconds. holds_pass accepts
 * the file only if the header matches, at least one library is listed, every library stamps as
 * recorded and the environment equals the current one; remember writes beside the final name and
 * renames into place.
 */
#include "gl_probe_cache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

extern char** environ;

namespace {

// A file whose first line differs is not accepted.
const char* const k_header = "adventure-engine gl probe 1";

// Names and prefixes of the variables that pick or tune the OpenGL driver,
// the window system, or the libraries loaded.
bool counts(const std::string& name)
{
    static const char* const names[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "LD_LIBRARY_PATH",
                                        "LD_PRELOAD", "XDG_SESSION_TYPE"};
    static const char* const prefixes[] = {"MESA_", "LIBGL_", "GALLIUM_", "LP_", "__GL", "__EGL", "EGL_",
                                           "SDL_VIDEO_", "DRI_", "VK_"};
    for (const char* exact : names)
        if (name == exact)
            return true;
    for (const char* prefix : prefixes)
        if (name.compare(0, std::strlen(prefix), prefix) == 0)
            return true;
    return false;
}

void make_folders(const std::string& path)
{
    // Makes each parent folder in turn, skipping the root and the last part: /h/.cache/x/gl-probe
    // makes /h, /h/.cache and /h/.cache/x. Failures, such as folders that already exist, are
    // ignored.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
}

} // namespace

std::vector<std::string> Gl_probe_cache::gl_environment()
{
    std::vector<std::string> lines;
    for (char** variable = environ; *variable; ++variable)
    {
        const std::string entry = *variable;
        const size_t equals = entry.find('=');
        if (equals != std::string::npos && counts(entry.substr(0, equals)))
            lines.push_back(entry);
    }
    // Sorted so the comparison does not depend on the order of environ.
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string Gl_probe_cache::library_stamp(const std::string& path)
{
    struct stat status{};
    // A library that cannot be stat'd gets an empty stamp, which remember leaves out.
    if (stat(path.c_str(), &status) != 0)
        return std::string();
    std::ostringstream stamp;
    // The stamp reads like /lib/libGL.so 4096 5000000007 for a time of 5 s and 7 ns.
    stamp << path << ' ' << status.st_size << ' '
          << (static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec);
    return stamp.str();
}

std::string Gl_probe_cache::default_path()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    const std::string folder = cache && *cache ? cache : std::string(home ? home : "/tmp") + "/.cache";
    return folder + "/adventure-engine/gl-probe";
}

bool Gl_probe_cache::holds_pass() const
{
    std::ifstream in(m_path);
    std::string line;
    if (!std::getline(in, line) || line != k_header)
        return false;
    std::vector<std::string> environment;
    bool any_library = false;
    while (std::getline(in, line))
    {
        if (line.compare(0, 4, "env ") == 0)
            environment.push_back(line.substr(4));
        else if (line.compare(0, 4, "lib ") == 0)
        {
            const std::string stamp = line.substr(4);
            // The second-last space splits the path from size and time, so a path with spaces
            // survives: in /a b/libGL.so 10 20 it is the space before 10.
            const size_t space = stamp.rfind(' ', stamp.rfind(' ') - 1);
            if (space == std::string::npos || library_stamp(stamp.substr(0, space)) != stamp)
                return false;
            any_library = true;
        }
        else
            return false;
    }
    return any_library && environment == gl_environment();
}

bool Gl_probe_cache::remember(const Gl_probe_result& result) const
{
    make_folders(m_path);
    const std::string temporary = m_path + ".new";
    {
        std::ofstream out(temporary);
        out << k_header << '\n';
        for (const std::string& variable : gl_environment())
            out << "env " << variable << '\n';
        for (const std::string& library : result.libraries)
        {
            const std::string stamp = library_stamp(library);
            if (!stamp.empty())
                out << "lib " << stamp << '\n';
        }
        if (!out)
            return false;
    }
    // Writing a .new file and renaming it over the old one means a reader finds either the old
    // file or the whole new one.
    return std::rename(temporary.c_str(), m_path.c_str()) == 0;
}
