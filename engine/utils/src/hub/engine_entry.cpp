// The engine library's entry points for its host.

#include "archive_provider.h"
#include "core/log.h"
#include "device/message_box.h"
#include "filesystem_provider.h"
#include "hub/resource_mounts.h"
#include "resources.h"
#include "script/python_embedder.h"
#include "script/script_lock.h"

#include <cstdlib>

#define ENGINE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The language data is optional: the game starts without it.
const char* const k_language_archive = "german";

// The last line of a formatted exception: its type and message.
std::string last_line(const std::string& text)
{
    const size_t end = text.find_last_not_of("\n");
    if (end == std::string::npos)
        return std::string();
    const size_t newline = text.rfind('\n', end);
    const size_t start = newline == std::string::npos ? 0 : newline + 1;
    return text.substr(start, end - start + 1);
}

// What the player is told when the start module could not run: a damaged
// archive explains a failing script, so it is named first.
std::string failed_start_cause(const std::string& exception)
{
    std::string archives;
    size_t count = 0;
    for (const std::string& name : Archive_provider::get_damaged_archives())
    {
        if (name == k_language_archive)
            continue;
        archives += (count++ ? ", " : "") + name;
    }
    if (count > 0)
        return std::string("the game's data is damaged: ") + (count == 1 ? "archive " : "archives ") + archives;
    return "the game's script failed: " + last_line(exception);
}

} // namespace

// The whole life of the game: mounts the data, starts the interpreter,
// registers the script modules and runs the start module to its end, then
// tears everything down in reverse order. When the start module cannot be
// imported or raises, its traceback is in the log, the player is told the
// cause in one line, and the process ends with status 1 after the teardown:
// a failed start is no crash.
ENGINE_EXPORT void start_engine()
{
    std::string cause;
    {
        Resource_mounts mounts;
        Python_embedder::initialize();
        Python_embedder::setup_sys_path();
        Python_embedder::import_modules();
        Python_embedder::init_text_db("german");
        Python_embedder::import_game_modules();
        // Returns when the game has ended; the scripts release what they made.
        if (!Python_embedder::call_start("tolbek4.start"))
            cause = failed_start_cause(Python_embedder::get_exception_message());
        Python_embedder::finalize();
    }
    if (cause.empty())
        return;
    LOG_CRITICAL("game_hub", "the game ends: %s", cause.c_str());
    Log::close();
    tell_player("The game cannot start", cause);
    std::exit(1);
}

// For a process whose interpreter already runs: registers the engine's
// script modules over a registry that serves the working directory. Nothing
// made here is torn down; it lives as long as the process.
ENGINE_EXPORT int _init_python_modules()
{
    Script_lock lock;
    // With the archives' file layer: the host's page mounts the game's
    // archives itself.
    Resources::init_instance(true);
    static Filesystem_provider working_directory(".");
    Resources::get_instance()->add_resource_provider(&working_directory);
    Python_embedder::setup_sys_path();
    Python_embedder::import_modules();
    Python_embedder::import_game_modules();
    return 1;
}
