// The engine library's entry points for its host.

#include "filesystem_provider.h"
#include "hub/resource_mounts.h"
#include "resources.h"
#include "script/python_embedder.h"
#include "script/script_lock.h"

#define ENGINE_EXPORT extern "C" __attribute__((visibility("default")))

// The whole life of the game: mounts the data, starts the interpreter,
// registers the script modules and runs the start module to its end, then
// tears everything down in reverse order.
ENGINE_EXPORT void start_engine()
{
    Resource_mounts mounts;
    Python_embedder::initialize();
    Python_embedder::setup_sys_path();
    Python_embedder::import_modules();
    Python_embedder::init_text_db("german");
    Python_embedder::import_game_modules();
    // Returns when the game has ended; the scripts release what they made.
    Python_embedder::call_start("tolbek4.start");
    Python_embedder::finalize();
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
    Resources::get_instance()->add_resource_provider(new Filesystem_provider("."));
    Python_embedder::setup_sys_path();
    Python_embedder::import_modules();
    Python_embedder::import_game_modules();
    return 1;
}
