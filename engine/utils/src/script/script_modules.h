#pragma once

#include <vector>

struct _object;
typedef struct _object PyObject;

// One of the engine's script modules: its import name and the function that
// creates the module object (the module's PyInit_ function).
struct Script_module
{
    const char* name;
    PyObject* (*create)();
};

// The engine's script modules in the order the interpreter registers them.
const std::vector<Script_module>& engine_script_modules();

// The game's own script module, registered once the text database has loaded.
const std::vector<Script_module>& game_script_modules();
