/*
 * Compiles an effect resource into OpenGL programs and feeds its parameter values to them. compile
 * reads and parses the file. make_parameters gives each parameter a value, either in the render
 * context's shared pool or owned by the effect, plus a sampler object for sampler types.
 * choose_technique then builds the passes of the first technique the device can run. At draw time
 * begin_pass binds a pass's program and fixed-function state, and commit uploads only values whose
 * generation differs from the one that pass last received, then binds textures; touch stamps a new
 * generation and commits again while a pass is active.
 */
#include "effects/gl/gl_effect.h"

#include "device/gl/gl_render_context.h"
#include "device/gl/gl_texture.h"
#include "effects/resource_text.h"

#include "core/assertion.h"
#include "core/log.h"
#include "core/string_utils.h"

#include <cstdlib>
#include <cstring>

namespace {

const char* const k_module = "GL_Render_context";

// Vertex inputs by name, for shaders that do not give locations themselves.
struct Attribute_name
{
    const char* name;
    GLuint location;
};
// Before linking, build_pass binds each of these input names to its slot with
// glBindAttribLocation.
const Attribute_name k_attributes[] = {
    {"a_position", 0},   {"a_normal", 1},     {"a_colour0", 2},    {"a_colour1", 3},
    {"a_texcoord0", 4},  {"a_texcoord1", 5},  {"a_texcoord2", 6},  {"a_texcoord3", 7},
    {"a_texcoord4", 8},  {"a_texcoord5", 9},  {"a_texcoord6", 10}, {"a_texcoord7", 11},
};

GLenum gl_filter(Texture_filter filter)
{
    // NONE and LINEAR both give linear filtering here.
    return filter == Texture_filter::NEAREST ? GL_NEAREST : GL_LINEAR;
}

GLenum gl_min_filter(const Sampler_state& s)
{
    // Only LINEAR counts as linear for minification, and the mip filter picks the mipmap variant:
    // LINEAR with mip NEAREST gives GL_LINEAR_MIPMAP_NEAREST, and mip NONE turns mipmapping off.
    const bool linear = s.min_filter == Texture_filter::LINEAR;
    switch (s.mip_filter)
    {
    case Texture_filter::NONE:
        return linear ? GL_LINEAR : GL_NEAREST;
    case Texture_filter::NEAREST:
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    default:
        return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    }
}

GLenum gl_address(Texture_address address)
{
    // Indexed by the enum value, in Texture_address order.
    static const GLenum table[] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_CLAMP_TO_BORDER};
    return table[int(address)];
}

GLenum sampler_target(Effect_value_type type)
{
    switch (type)
    {
    case Effect_value_type::SAMPLER_CUBE:
        return GL_TEXTURE_CUBE_MAP;
    case Effect_value_type::SAMPLER_3D:
        return GL_TEXTURE_3D;
    default:
        return GL_TEXTURE_2D;
    }
}

std::string shader_log(GLuint object, bool program)
{
    GLint length = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // The reported length includes the terminator; a buffer of at least one byte keeps &log[0]
    // valid when the length is 0.
    std::string log(size_t(length > 0 ? length : 1), '\0');
    if (program)
        glGetProgramInfoLog(object, length, nullptr, &log[0]);
    else
        glGetShaderInfoLog(object, length, nullptr, &log[0]);
    // Cutting at the first NUL drops the terminator the driver wrote.
    log.resize(std::char_traits<char>::length(log.c_str()));
    return log;
}

int version_number(const char* text)
{
    // "4.50 ..." -> 450, "3.3 ..." -> 330
    if (!text)
        return 0;
    const int major = std::atoi(text);
    const char* dot = std::strchr(text, '.');
    int minor = dot ? std::atoi(dot + 1) : 0;
    // A single minor digit is scaled by ten, so "3.3" gives 330 and "4.6.0" gives 460, while
    // "4.50" keeps 50; the dot[1] test keeps the dot[2] read inside the string.
    if (dot && dot[1] && (dot[2] < '0' || dot[2] > '9'))
        minor *= 10;
    return major * 100 + minor;
}

} // namespace

GL_parameter_value* GL_effect_pool::find_or_add(const Effect_parameter_decl& decl, uint64_t generation)
{
    auto found = m_values.find(decl.name);
    if (found != m_values.end())
    {
        const GL_parameter_value& value = *found->second;
        // A name already in the pool is reused only with the same type and length; on a clash the
        // existing value is left untouched and nullptr lets the caller report it.
        return value.type == decl.type && value.elements == decl.elements ? found->second.get() : nullptr;
    }
    auto value = std::make_unique<GL_parameter_value>();
    value->type = decl.type;
    value->elements = decl.elements;
    if (is_integer(decl.type))
        value->ints.assign(decl.defaults.begin(), decl.defaults.end());
    else if (!is_sampler(decl.type))
        value->floats = decl.defaults;
    value->generation = generation;
    GL_parameter_value* result = value.get();
    m_values.emplace(decl.name, std::move(value));
    return result;
}

std::shared_ptr<GL_compiled_effect> GL_compiled_effect::compile(GL_Render_context& context, const std::string& file)
{
    std::string text;
    if (!read_resource_text(file, text))
        return nullptr;
    std::shared_ptr<GL_compiled_effect> effect(new GL_compiled_effect(context));
    std::string error;
    // Included names are looked up under effects/ among the resources.
    const Effect_include_loader include = [](const std::string& name, std::string& content) {
        return read_resource_text("effects/" + name, content);
    };
    if (!parse_effect(file, text, include, effect->m_source, error))
    {
        LOG_CRITICAL(k_module, "effect compilation error\n%s", error.c_str());
        return nullptr;
    }
    if (!effect->make_parameters())
        return nullptr;
    effect->choose_technique(file);
    return effect;
}

GL_compiled_effect::~GL_compiled_effect()
{
    release_programs();
    // Only parameters with a nonzero sampler name own a sampler object to delete.
    for (Parameter& parameter : m_parameters)
        if (parameter.sampler)
            m_context.state().delete_sampler(parameter.sampler);
}

void GL_compiled_effect::release_programs()
{
    for (Pass& pass : m_passes)
        if (pass.program)
            m_context.state().delete_program(pass.program);
    // Clearing m_passes lets choose_technique start the next technique from an empty list.
    m_passes.clear();
}

bool GL_compiled_effect::make_parameters()
{
    for (const Effect_parameter_decl& decl : m_source.parameters)
    {
        Parameter parameter;
        // decl points into m_source.parameters, so it stays valid only while that vector is left
        // unchanged.
        parameter.decl = &decl;
        if (decl.shared)
        {
            // A new shared value starts at generation 1, as owned values do, and a pass's uploaded
            // entries start at 0, so its first commit sends the value.
            parameter.value = m_context.effect_pool().find_or_add(decl, 1);
            if (!parameter.value)
            {
                LOG_CRITICAL(k_module, "effect compilation error\n%s: shared parameter \"%s\" declared with "
                                       "another type or length elsewhere",
                             m_source.describe(decl.location).c_str(), decl.name.c_str());
                return false;
            }
        }
        else
        {
            parameter.own = std::make_unique<GL_parameter_value>();
            GL_parameter_value& value = *parameter.own;
            value.type = decl.type;
            value.elements = decl.elements;
            if (is_integer(decl.type))
                value.ints.assign(decl.defaults.begin(), decl.defaults.end());
            else if (!is_sampler(decl.type))
                value.floats = decl.defaults;
            value.generation = 1;
            parameter.value = parameter.own.get();
        }
        if (is_sampler(decl.type))
        {
            const Sampler_state& s = decl.sampler;
            // Each sampler parameter gets one sampler object holding its filtering, addressing and
            // border colour; bind_textures attaches it to the parameter's unit.
            glGenSamplers(1, &parameter.sampler);
            glSamplerParameteri(parameter.sampler, GL_TEXTURE_MIN_FILTER, GLint(gl_min_filter(s)));
            glSamplerParameteri(parameter.sampler, GL_TEXTURE_MAG_FILTER, GLint(gl_filter(s.mag_filter)));
            glSamplerParameteri(parameter.sampler, GL_TEXTURE_WRAP_S, GLint(gl_address(s.address_u)));
            glSamplerParameteri(parameter.sampler, GL_TEXTURE_WRAP_T, GLint(gl_address(s.address_v)));
            glSamplerParameteri(parameter.sampler, GL_TEXTURE_WRAP_R, GLint(gl_address(s.address_w)));
            glSamplerParameterfv(parameter.sampler, GL_TEXTURE_BORDER_COLOR, s.border_colour.data());
            // Anisotropy is set only above 1 and only when the driver reports the extension;
            // otherwise GL's default stays.
            if (s.max_anisotropy > 1 && epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic"))
                glSamplerParameterf(parameter.sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(s.max_anisotropy));
        }
        m_parameters.push_back(std::move(parameter));
    }
    return true;
}

bool GL_compiled_effect::meets(const Technique_requirements& requirements, int& glsl_version) const
{
    const int gl_version = version_number(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    const int device_glsl = version_number(reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION)));
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    // A requirement of 0 never fails these tests, so a field left unset asks for nothing.
    if (requirements.glsl_version > device_glsl || requirements.gl_version > gl_version ||
        requirements.texture_units > units)
        return false;
    for (const std::string& extension : requirements.extensions)
        if (!epoxy_has_gl_extension(extension.c_str()))
            return false;
    // The chosen GLSL version is the technique's requirement, but never below 330.
    glsl_version = requirements.glsl_version > 330 ? requirements.glsl_version : 330;
    return true;
}

bool GL_compiled_effect::choose_technique(const std::string& file)
{
    // Techniques are tried in file order; the first one whose requirements hold and whose passes
    // all compile and link is kept.
    for (size_t t = 0; t < m_source.techniques.size(); ++t)
    {
        const Effect_technique& technique = m_source.techniques[t];
        int glsl_version = 330;
        if (!meets(technique.requirements, glsl_version))
        {
            LOG_INFO(k_module, "effect %s: technique \"%s\" needs more than this device offers", file.c_str(),
                     technique.name.c_str());
            continue;
        }
        bool valid = true;
        for (const Effect_pass& effect_pass : technique.passes)
        {
            Pass pass;
            pass.state = &effect_pass.state;
            // A failing pass is still pushed, so release_programs frees its program if one was
            // created.
            valid = build_pass(file, technique, effect_pass, pass) && valid;
            m_passes.push_back(std::move(pass));
            if (!valid)
                break;
        }
        if (valid)
        {
            m_technique = int(t);
            return true;
        }
        // The failed technique's programs are deleted and m_passes emptied before the next try.
        release_programs();
    }
    const bool valid_technique = false;
    LOG_CRITICAL(k_module, "effect %s has no technique valid on this device", file.c_str());
    return DATA_CHECK(valid_technique);
}

bool GL_compiled_effect::build_pass(const std::string& file, const Effect_technique& technique,
                                    const Effect_pass& effect_pass, Pass& pass)
{
    int glsl_version = 330;
    // Called again only for the version it yields; choose_technique has already checked the
    // requirements.
    meets(technique.requirements, glsl_version);
    GLuint shaders[2] = {0, 0};
    const Shader_stage stages[2] = {Shader_stage::VERTEX, Shader_stage::FRAGMENT};
    bool ok = true;
    // The vertex stage compiles first, and the loop stops at the first stage that fails, leaving
    // the other entry 0.
    for (int i = 0; i < 2 && ok; ++i)
    {
        const std::string source = build_stage_source(m_source, effect_pass, stages[i], glsl_version);
        shaders[i] = glCreateShader(i == 0 ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
        const char* text = source.c_str();
        glShaderSource(shaders[i], 1, &text, nullptr);
        glCompileShader(shaders[i]);
        GLint compiled = GL_FALSE;
        glGetShaderiv(shaders[i], GL_COMPILE_STATUS, &compiled);
        if (!compiled)
        {
            // The driver log is rewritten into effect file names, then the pass location, the
            // stage and the block name are appended.
            const std::string message = str_format(
                "%s%s: in the %s shader \"%s\" of pass \"%s\", technique \"%s\"",
                map_compiler_log(m_source, shader_log(shaders[i], false)).c_str(),
                m_source.describe(effect_pass.location).c_str(), i == 0 ? "vertex" : "fragment",
                i == 0 ? effect_pass.vertex.c_str() : effect_pass.fragment.c_str(), effect_pass.name.c_str(),
                technique.name.c_str());
            LOG_CRITICAL(k_module, "effect compilation error\n%s", message.c_str());
            ok = false;
        }
    }
    if (ok)
    {
        pass.program = glCreateProgram();
        for (GLuint shader : shaders)
            glAttachShader(pass.program, shader);
        // Attribute bindings take effect only when the program is linked, so they must come before
        // glLinkProgram.
        for (const Attribute_name& attribute : k_attributes)
            glBindAttribLocation(pass.program, attribute.location, attribute.name);
        glLinkProgram(pass.program);
        GLint linked = GL_FALSE;
        glGetProgramiv(pass.program, GL_LINK_STATUS, &linked);
        if (!linked)
        {
            LOG_CRITICAL(k_module, "effect compilation error\n%s%s: when linking pass \"%s\" of technique \"%s\"",
                         map_compiler_log(m_source, shader_log(pass.program, true)).c_str(), file.c_str(),
                         effect_pass.name.c_str(), technique.name.c_str());
            ok = false;
        }
    }
    // The shaders are deleted whether or not linking worked; GL defers deleting a shader while it
    // is still attached to a program.
    for (GLuint shader : shaders)
        if (shader)
            glDeleteShader(shader);
    if (!ok)
        return false;

    // glUniform1i below writes into the program in use, so this pass's program must be bound
    // first.
    m_context.state().use_program(pass.program);
    int next_unit = 0;
    for (const Parameter& parameter : m_parameters)
    {
        const GLint location = glGetUniformLocation(pass.program, parameter.decl->name.c_str());
        // locations, uploaded and units grow in step with m_parameters, so index i refers to the
        // same parameter in all of them.
        pass.locations.push_back(location);
        pass.uploaded.push_back(0);
        int unit = -1;
        // Only samplers the linked program actually uses get a unit, numbered from 0 in parameter
        // order; because the unit is set in the program here, commit never uploads sampler values.
        if (is_sampler(parameter.decl->type) && location >= 0)
        {
            unit = next_unit++;
            glUniform1i(location, unit);
        }
        pass.units.push_back(unit);
    }
    pass.flip_location = glGetUniformLocation(pass.program, "engine_target_flip");
    // At most GL_state_cache::k_texture_units - 1 units may be used; on this failure the pass
    // keeps its program, and release_programs deletes it.
    if (next_unit > GL_state_cache::k_texture_units - 1)
    {
        LOG_CRITICAL(k_module, "effect compilation error\n%s: pass \"%s\" samples more than %d textures",
                     file.c_str(), effect_pass.name.c_str(), GL_state_cache::k_texture_units - 1);
        return false;
    }
    return true;
}

void GL_compiled_effect::adopt_values(const GL_compiled_effect& earlier)
{
    for (Parameter& parameter : m_parameters)
    {
        // Shared values live in the pool, so there is nothing to copy.
        if (!parameter.own)
            continue;
        // A value is taken over only when name, type and length all match, so the arrays keep the
        // sizes the new declaration expects.
        for (const Parameter& old : earlier.m_parameters)
            if (old.own && old.decl->name == parameter.decl->name && old.decl->type == parameter.decl->type &&
                old.decl->elements == parameter.decl->elements)
            {
                parameter.own->floats = old.own->floats;
                parameter.own->ints = old.own->ints;
                parameter.own->texture = old.own->texture;
            }
    }
}

void GL_compiled_effect::touch(Parameter& parameter)
{
    // Stamping the context's next generation marks the value as changed for every pass that
    // compares against it, including passes of other effects that share it.
    parameter.value->generation = m_context.next_generation();
    // While a pass is active the change is uploaded at once, so it applies to the draws that
    // follow.
    if (m_active_pass >= 0)
        commit();
}

void GL_compiled_effect::bind_textures(const Pass& pass)
{
    for (size_t i = 0; i < m_parameters.size(); ++i)
    {
        if (pass.units[i] < 0)
            continue;
        const Parameter& parameter = m_parameters[i];
        const GLenum target = sampler_target(parameter.decl->type);
        GLuint name = 0;
        // If the texture's target does not match the sampler type, or there is no texture, texture
        // 0 is bound on that unit.
        if (parameter.value->texture && parameter.value->texture->get_target() == target)
            name = parameter.value->texture->get_name();
        m_context.state().bind_texture(pass.units[i], target, name);
        m_context.state().bind_sampler(pass.units[i], parameter.sampler);
    }
}

void GL_compiled_effect::commit()
{
    Pass& pass = m_passes[size_t(m_active_pass)];
    const float flip = m_context.get_target_flip();
    // The flip uniform is resent only when the current target flip differs from what this pass
    // last received.
    if (pass.flip_location >= 0 && pass.uploaded_flip != flip)
        glUniform1f(pass.flip_location, pass.uploaded_flip = flip);
    for (size_t i = 0; i < m_parameters.size(); ++i)
    {
        const GLint location = pass.locations[i];
        const GL_parameter_value& value = *m_parameters[i].value;
        // Skipped are uniforms the program does not use, values already sent at this generation,
        // and samplers, whose units were set when the pass was built.
        if (location < 0 || pass.uploaded[i] == value.generation || is_sampler(value.type))
            continue;
        pass.uploaded[i] = value.generation;
        // n is the array length; GL reads n times the type's component count from the data, e.g. 2
        // mat4 elements read 32 floats.
        const GLsizei n = value.elements;
        const float* f = value.floats.data();
        const int* v = value.ints.data();
        switch (value.type)
        {
        case Effect_value_type::FLOAT: glUniform1fv(location, n, f); break;
        case Effect_value_type::VEC2: glUniform2fv(location, n, f); break;
        case Effect_value_type::VEC3: glUniform3fv(location, n, f); break;
        case Effect_value_type::VEC4: glUniform4fv(location, n, f); break;
        case Effect_value_type::MAT2: glUniformMatrix2fv(location, n, GL_FALSE, f); break;
        case Effect_value_type::MAT3: glUniformMatrix3fv(location, n, GL_FALSE, f); break;
        case Effect_value_type::MAT4: glUniformMatrix4fv(location, n, GL_FALSE, f); break;
        case Effect_value_type::INT:
        // bool values are sent as ints.
        case Effect_value_type::BOOL: glUniform1iv(location, n, v); break;
        case Effect_value_type::IVEC2: glUniform2iv(location, n, v); break;
        case Effect_value_type::IVEC3: glUniform3iv(location, n, v); break;
        case Effect_value_type::IVEC4: glUniform4iv(location, n, v); break;
        default: break;
        }
    }
    // Textures and samplers are rebound on every commit, whatever changed.
    bind_textures(pass);
}

void GL_compiled_effect::begin_pass(int pass)
{
    // An out-of-range pass index is reported through DATA_CHECK and changes nothing.
    if (!DATA_CHECK(pass >= 0 && size_t(pass) < m_passes.size()))
        return;
    m_active_pass = pass;
    const Pass& p = m_passes[size_t(pass)];
    m_context.state().use_program(p.program);
    // The fixed-function state is applied with the current target flip, then commit sends pending
    // values and binds textures for the new pass.
    m_context.state().apply(*p.state, m_context.get_target_flip());
    commit();
}
