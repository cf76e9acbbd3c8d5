#include "script_modules.h"

// Each binding adds its module here, as {"_utils", PyInit__utils}, declaring
// its PyInit_ function with C linkage. The order is part of the start-up
// sequence: _utils, _gfx_api, _sfx_api, _xul_plugin, _xul_embed,
// _resources_api.
const std::vector<Script_module>& engine_script_modules()
{
    static const std::vector<Script_module> modules = {};
    return modules;
}

// {"_tolbek4", PyInit__tolbek4} once the game module has its binding.
const std::vector<Script_module>& game_script_modules()
{
    static const std::vector<Script_module> modules = {};
    return modules;
}
