#include "script_modules.h"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

extern "C" {
PyObject* PyInit__utils();
PyObject* PyInit__gfx_api();
PyObject* PyInit__sfx_api();
PyObject* PyInit__xul_plugin();
PyObject* PyInit__xul_embed();
PyObject* PyInit__resources_api();
PyObject* PyInit__tolbek4();
}

namespace {

struct Script_module
{
    const char* name;
    PyObject* (*initialise)();
};

const Script_module k_engine_modules[] = {
    {"_utils", PyInit__utils},         {"_gfx_api", PyInit__gfx_api},
    {"_sfx_api", PyInit__sfx_api},     {"_xul_plugin", PyInit__xul_plugin},
    {"_xul_embed", PyInit__xul_embed}, {"_resources_api", PyInit__resources_api},
};

const Script_module k_game_module = {"_tolbek4", PyInit__tolbek4};

// The interpreter is already running, so the module goes straight into
// sys.modules, where the proxies' "import _utils" finds it.
bool register_module(const Script_module& module)
{
    PyObject* created = module.initialise();
    if (!created)
        return false;
    const int result = PyDict_SetItemString(PyImport_GetModuleDict(), module.name, created);
    Py_DECREF(created);
    return result == 0;
}

} // namespace

bool register_engine_script_modules()
{
    for (const Script_module& module : k_engine_modules)
        if (!register_module(module))
            return false;
    return true;
}

bool register_game_script_module()
{
    return register_module(k_game_module);
}
