#include "script/script_modules.h"

// The initialisers of the generated script modules (see utils.i and its
// siblings), exported by the engine library.
extern "C" {
PyObject* PyInit__utils();
PyObject* PyInit__gfx_api();
PyObject* PyInit__sfx_api();
PyObject* PyInit__xul_plugin();
PyObject* PyInit__xul_embed();
PyObject* PyInit__resources_api();
PyObject* PyInit__tolbek4();
}

// The order is part of the start-up sequence.
const std::vector<Script_module>& engine_script_modules()
{
    static const std::vector<Script_module> modules = {
        {"_utils", PyInit__utils},         {"_gfx_api", PyInit__gfx_api},
        {"_sfx_api", PyInit__sfx_api},     {"_xul_plugin", PyInit__xul_plugin},
        {"_xul_embed", PyInit__xul_embed}, {"_resources_api", PyInit__resources_api},
    };
    return modules;
}

const std::vector<Script_module>& game_script_modules()
{
    static const std::vector<Script_module> modules = {{"_tolbek4", PyInit__tolbek4}};
    return modules;
}
