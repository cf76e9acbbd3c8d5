#pragma once

#include <string>

struct _object;
typedef struct _object PyObject;

struct Script_module;

// The engine's thin layer over the one embedded interpreter of the process.
// It keeps no state of its own. Every operation takes the interpreter lock
// for its duration, so any thread may call it, also from inside script code.
//
// A script error that `run_string` or `run_expression` meets is an engine
// failure: its traceback is logged (module "python_embedder", CRITICAL) and
// the assertion "false" is raised.
class Python_embedder
{
public:
    // Starts the interpreter from the system's standard library, isolated
    // from the environment, in UTF-8 mode, without signal handlers and
    // without writing bytecode files. The calling thread then holds the
    // interpreter lock. The module `resimport` is built in.
    static void initialize();
    // Finalises the interpreter; call it from the thread that initialised it.
    static void finalize();
    static bool is_initialized();

    // Installs the resource importer as a path hook and puts
    // "resimporter:python" and "resimporter:python/python_lib" first on
    // sys.path, so that game data shadows the system library; replaces
    // `reload` by a function that fails. Calling it again changes nothing.
    static void setup_sys_path();

    // Registers the engine's script modules (`_utils`, `_gfx_api`,
    // `_sfx_api`, `_xul_plugin`, `_xul_embed`, `_resources_api`) in that
    // order; `import_game_modules` registers the game module `_tolbek4`.
    static void import_modules();
    static void import_game_modules();
    // Creates the module and enters it in sys.modules under its name.
    static void register_module(const Script_module& module);

    // Imports the module and calls its start(). False when the module could
    // not be imported or start() raised: the traceback is logged (CRITICAL)
    // and the exception stays pending for the caller, which decides how the
    // game ends; a script error here is no failure of the engine.
    static bool call_start(const std::string& module);

    // Runs code as a file-input script in the namespace of `__main__`.
    static void run_string(const std::string& code);
    // Evaluates an expression in the namespace of `__main__`; the caller owns
    // the new reference. Null after a (logged, asserted) script error.
    static PyObject* run_expression(const std::string& expression);

    // Takes the pending script exception (clearing it) and formats it with
    // its traceback; empty when none is pending.
    static std::string get_exception_message();
    // Logs the pending exception, or the current script stack when none is pending.
    static void handle_exception();
    // Makes the given exception the pending one, logs it and raises the
    // assertion "false". The arguments are borrowed.
    static void raise_exception(PyObject* type, PyObject* value, PyObject* traceback);

    // Puts `path` first on sys.path.
    static void add_sys_path(const std::string& path);
    // Loads the game's text database (adventure.text.Text_db) for a language
    // into `text_database` in `__main__`. The texts are optional: when the
    // database cannot be loaded, its error is logged (CRITICAL) and the game
    // goes on with what `text_database` holds, or without one. False then.
    static bool init_text_db(const std::string& language);
    // The text of `id` in the loaded text database; empty when there is no
    // database or it does not answer with a string.
    static std::string get_text(const std::string& id);

    // A writable memory view over `size` new bytes (the first one zero). The
    // memory stays allocated for the life of the process; null for a
    // negative size.
    static PyObject* get_rewritable_buffer(long size);
};
