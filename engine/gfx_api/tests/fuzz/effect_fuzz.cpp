// Feeds arbitrary text to the effect file parser, with includes served from
// a small fixed set (one of them including itself). What it accepts must
// build GLSL sources for every pass.

#include "effects/effect_source.h"

#include <cstdint>
#include <map>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::map<std::string, std::string> includes = {
        {"common.fxh", "shared mat4 view_projection;\nglsl common { float twice(float x) { return 2.0 * x; } }\n"},
        {"self.fxh", "#include \"self.fxh\"\n"},
        {"nested.fxh", "#include \"common.fxh\"\nvec4 tint = {1, 1, 1, 1};\n"},
    };
    const std::string text(reinterpret_cast<const char*>(data), size);
    Effect_source effect;
    std::string error;
    const bool parsed = parse_effect(
        "effects/fuzz.fx", text,
        [](const std::string& name, std::string& content) {
            auto found = includes.find(name);
            if (found == includes.end())
                return false;
            content = found->second;
            return true;
        },
        effect, error);
    if (!parsed)
        return 0;
    size_t total = 0;
    for (const Effect_technique& technique : effect.techniques)
        for (const Effect_pass& pass : technique.passes)
        {
            total += build_stage_source(effect, pass, Shader_stage::VERTEX, technique.requirements.glsl_version).size();
            total += build_stage_source(effect, pass, Shader_stage::FRAGMENT, 330).size();
        }
    total += map_compiler_log(effect, "0:1(2): error: x\n9999:3: y\n").size();
    return total == 1 ? 1 : 0;
}
