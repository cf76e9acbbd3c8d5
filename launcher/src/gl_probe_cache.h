#pragma once

#include "launch_checks.h"

#include <string>
#include <vector>

// A passed OpenGL probe, remembered in a file so that later starts skip the
// probe (a second or so of a driver starting up). The pass holds while the
// environment variables that choose and tune the driver are as they were
// and every library the probe used has the same path, size and change time.
class Gl_probe_cache
{
public:
    explicit Gl_probe_cache(std::string path) : m_path(std::move(path)) {}

    bool holds_pass() const;
    bool remember(const Gl_probe_result& result) const;

    // The environment that counts, as "NAME=value" lines, sorted.
    static std::vector<std::string> gl_environment();
    // "<path> <size> <change time in ns>", or empty for a missing file.
    static std::string library_stamp(const std::string& path);
    // $XDG_CACHE_HOME (default ~/.cache) + "/adventure-engine/gl-probe".
    static std::string default_path();

private:
    std::string m_path;
};
