/*
 * Turns a parsed effect into GLSL for one stage of a pass, and maps GLSL compiler messages back to
 * effect files. build_stage_source writes the version, a uniform for each parameter, every common
 * block and the stage's named block. It inserts #line directives only where the next line does not
 * directly follow the previous one in its source, and it reserves source number files.size() for
 * lines the engine writes itself. map_compiler_log reverses that numbering on each log line. The
 * small type helpers rely on the order of Effect_value_type.
 */
#include "effects/effect_source.h"

#include "core/string_utils.h"

#include <cctype>

namespace {

// Starts a run of lines from `origin` unless the previous line already ran on
// into it.
void emit_line(std::string& out, const std::string& line, const Source_location& origin, Source_location& previous)
{
    if (origin.file != previous.file || origin.line != previous.line + 1)
        out += str_format("#line %d %d\n", origin.line, origin.file);
    out += line;
    out += '\n';
    previous = origin;
}

void emit_block(std::string& out, const Glsl_block& block, Source_location& previous)
{
    for (size_t i = 0; i < block.lines.size(); ++i)
        emit_line(out, block.lines[i], block.origins[i], previous);
}

// Reads "N:" or "N(" at `position`: the source number of a compiler message.
bool read_source_number(const std::string& line, size_t position, size_t& end, int& number)
{
    size_t i = position;
    number = 0;
    // At most six digits are read, so the number stays far from int overflow.
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) && i - position < 6)
        number = number * 10 + (line[i++] - '0');
    if (i == position || i >= line.size() || (line[i] != ':' && line[i] != '('))
        return false;
    // The separator must be followed by a digit, as in 0:12 or 0(12), so a line such as "0: note"
    // is left alone.
    if (i + 1 >= line.size() || !std::isdigit(static_cast<unsigned char>(line[i + 1])))
        return false;
    end = i;
    return true;
}

} // namespace

const char* glsl_type_name(Effect_value_type type)
{
    // Indexed by the enum value, so the 15 names must stay in Effect_value_type order.
    static const char* const names[] = {"float", "vec2",  "vec3",  "vec4",  "mat2",      "mat3",        "mat4",     "int",
                                        "ivec2", "ivec3", "ivec4", "bool",  "sampler2D", "samplerCube", "sampler3D"};
    return names[int(type)];
}

int component_count(Effect_value_type type)
{
    switch (type)
    {
    case Effect_value_type::VEC2:
    case Effect_value_type::IVEC2:
        return 2;
    case Effect_value_type::VEC3:
    case Effect_value_type::IVEC3:
        return 3;
    case Effect_value_type::VEC4:
    case Effect_value_type::IVEC4:
    case Effect_value_type::MAT2:
        return 4;
    case Effect_value_type::MAT3:
        return 9;
    case Effect_value_type::MAT4:
        return 16;
    default:
        return 1;
    }
}

bool is_sampler(Effect_value_type type)
{
    // Holds because the three sampler types are the last enumerators.
    return type >= Effect_value_type::SAMPLER_2D;
}

bool is_integer(Effect_value_type type)
{
    // INT, IVEC2, IVEC3, IVEC4 and BOOL are contiguous in the enum.
    return type >= Effect_value_type::INT && type <= Effect_value_type::BOOL;
}

const Effect_parameter_decl* Effect_source::find_parameter(const std::string& name) const
{
    for (const Effect_parameter_decl& parameter : parameters)
        if (parameter.name == name)
            return &parameter;
    return nullptr;
}

const Glsl_block* Effect_source::find_block(Shader_stage stage, const std::string& name) const
{
    for (const Glsl_block& block : blocks)
        if (block.stage == stage && block.name == name)
            return &block;
    return nullptr;
}

std::string Effect_source::describe(const Source_location& location) const
{
    // Any index outside files, including files.size() used for engine lines, is shown as <engine>.
    const std::string file =
        location.file >= 0 && size_t(location.file) < files.size() ? files[location.file] : "<engine>";
    return str_format("%s:%d", file.c_str(), location.line);
}

std::string build_stage_source(const Effect_source& effect, const Effect_pass& pass, Shader_stage stage,
                               int glsl_version)
{
    const int engine_file = int(effect.files.size());
    // Versions below 330 are raised to 330.
    std::string out = str_format("#version %d core\n", glsl_version < 330 ? 330 : glsl_version);
    // The uniform declarations are numbered as engine lines, so an error in them does not point
    // into an effect file.
    out += str_format("#line 1 %d\n", engine_file);
    for (const Effect_parameter_decl& parameter : effect.parameters)
    {
        out += str_format("uniform %s %s", glsl_type_name(parameter.type), parameter.name.c_str());
        if (parameter.is_array)
            out += str_format("[%d]", parameter.elements);
        out += ";\n";
    }
    const bool vertex = stage == Shader_stage::VERTEX;
    // The define renames the effect's own main so the wrapper written below can call it.
    if (vertex)
        out += "uniform float engine_target_flip;\n#define main engine_vertex_main\n";

    // A line number far beyond any real one forces a #line before the first effect line emitted.
    Source_location previous{engine_file, 1 << 30};
    for (const Glsl_block& block : effect.blocks)
        if (block.stage == Shader_stage::COMMON)
            emit_block(out, block, previous);
    // If the pass names a block that does not exist, only the common blocks are emitted.
    const Glsl_block* body = effect.find_block(stage, vertex ? pass.vertex : pass.fragment);
    if (body)
        emit_block(out, *body, previous);

    if (vertex)
    {
        // The wrapper maps the effect's depth range 0..w to GL's -w..w: z = 0 gives -w and z = w
        // gives w.
        out += str_format("#line 1 %d\n", engine_file);
        out += "#undef main\n"
               "void main()\n"
               "{\n"
               "    engine_vertex_main();\n"
               "    gl_Position.y *= engine_target_flip;\n"
               "    gl_Position.z = gl_Position.z * 2.0 - gl_Position.w;\n"
               "}\n";
    }
    return out;
}

std::string map_compiler_log(const Effect_source& effect, const std::string& log)
{
    std::string out;
    for (const std::string& line : string_split(log, '\n'))
    {
        // Empty log lines are dropped from the result.
        if (line.empty())
            continue;
        size_t position = 0;
        for (const char* prefix : {"ERROR: ", "WARNING: "})
            if (line.compare(0, std::char_traits<char>::length(prefix), prefix) == 0)
                position = std::char_traits<char>::length(prefix);
        size_t end = 0;
        int number = 0;
        // Example: "ERROR: 1:7: x" with files {a.fx, b.h} becomes "ERROR: b.h:7: x"; number 2,
        // equal to files.size(), becomes <engine>, and larger numbers are copied unchanged.
        if (read_source_number(line, position, end, number) && size_t(number) <= effect.files.size())
        {
            const std::string name = size_t(number) < effect.files.size() ? effect.files[number] : "<engine>";
            out += line.substr(0, position) + name + line.substr(end);
        }
        else
            out += line;
        out += '\n';
    }
    return out;
}
