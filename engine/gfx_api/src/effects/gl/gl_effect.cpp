/*
 * Implements the effect parameter and pass interface on top of a GL_compiled_effect that several
 * entries may share. Every accessor resolves an index through parameter(), which refuses when the
 * entry has no compiled effect and logs an out-of-range index, and then reads or writes that
 * Parameter's value. Numeric writes go through write_floats or write_ints, which convert between
 * float and int storage and cut the input to the stored length, and then call touch on the
 * compiled effect. Texture writes are checked against the sampler type derived from the texture
 * storage's kind. begin reports the current technique's pass count, and the pass calls forward to
 * the compiled effect, which tracks the active pass.
 */
#include "effects/gl/gl_effect.h"

#include "device/gl/gl_render_context.h"
#include "device/gl/gl_texture.h"

#include "core/assertion.h"
#include "core/log.h"

#include <algorithm>

namespace {

const char* const k_module = "GL_Render_context";

using Parameter = GL_compiled_effect::Parameter;

// Copies up to count floats into the value, converting each to int when the value stores integers;
// extra input is dropped and trailing elements not reached keep their old contents. For example,
// four floats written to a value holding 3 ints write only the first 3.
void write_floats(Parameter& parameter, const float* values, int count)
{
    GL_parameter_value& value = *parameter.value;
    // Samplers hold a texture, not numbers, so they are left unchanged; a null pointer is accepted
    // only with a zero count, and a negative count is clamped to zero below.
    if (is_sampler(value.type) || !DATA_CHECK(values != nullptr || count == 0))
        return;
    if (is_integer(value.type))
    {
        const size_t n = std::min(value.ints.size(), size_t(std::max(count, 0)));
        for (size_t i = 0; i < n; ++i)
            value.ints[i] = int(values[i]);
    }
    else
        std::copy_n(values, std::min(value.floats.size(), size_t(std::max(count, 0))), value.floats.begin());
}

// Mirror of write_floats for int input: copied directly into integer storage, or converted to
// float otherwise, limited to the shorter of count and the stored length.
void write_ints(Parameter& parameter, const int* values, int count)
{
    GL_parameter_value& value = *parameter.value;
    if (is_sampler(value.type) || !DATA_CHECK(values != nullptr || count == 0))
        return;
    if (is_integer(value.type))
        std::copy_n(values, std::min(value.ints.size(), size_t(std::max(count, 0))), value.ints.begin());
    else
    {
        const size_t n = std::min(value.floats.size(), size_t(std::max(count, 0)));
        for (size_t i = 0; i < n; ++i)
            value.floats[i] = float(values[i]);
    }
}

// Maps a storage kind to the sampler type a declaration must have to accept it; any kind other
// than cube or volume counts as a 2D sampler.
Effect_value_type sampler_type(Texture_kind kind)
{
    switch (kind)
    {
    case Texture_kind::CUBE:
        return Effect_value_type::SAMPLER_CUBE;
    case Texture_kind::VOLUME:
        return Effect_value_type::SAMPLER_3D;
    default:
        return Effect_value_type::SAMPLER_2D;
    }
}

} // namespace

// Shared by every accessor below; returns null without a compiled effect or for an index outside
// the parameter list.
Parameter* GL_Effect::parameter(int index)
{
    if (!m_compiled)
    {
        REFUSE(k_module, "effect \"%s\" is not compiled (link it again after a context reset)", get_name().c_str());
        return nullptr;
    }
    if (index < 0 || size_t(index) >= m_compiled->m_parameters.size())
    {
        const Parameter* handle = nullptr;
        LOG_CRITICAL(k_module, "effect \"%s\" has no parameter %d", get_name().c_str(), index);
        // The handle is always null here, so this check always fails and reports the bad index as
        // a data error as well as in the log.
        DATA_CHECK(handle != NULL);
        return nullptr;
    }
    return &m_compiled->m_parameters[size_t(index)];
}

// Returns 0 for a missing compiled effect, an empty parameter list and a single parameter alike,
// so the value alone cannot tell these apart.
int GL_Effect::get_last_parameter_index()
{
    if (!m_compiled || m_compiled->m_parameters.empty())
        return 0;
    return int(m_compiled->m_parameters.size()) - 1;
}

std::string GL_Effect::get_parameter_name(int index)
{
    Parameter* p = parameter(index);
    return p ? p->decl->name : std::string();
}

Effect_parameter_type GL_Effect::get_parameter_type(int index)
{
    Parameter* p = parameter(index);
    if (!p)
        return EFFECT_PT_FLOAT;
    // Samplers report as textures and everything else as float; an integer declaration also trips
    // the data check below but still reports float.
    if (is_sampler(p->decl->type))
        return EFFECT_PT_TEXTURE;
    DATA_CHECK(!is_integer(p->decl->type));
    return EFFECT_PT_FLOAT;
}

int GL_Effect::get_parameter_elements(int index)
{
    Parameter* p = parameter(index);
    return p ? p->decl->elements : 0;
}

int GL_Effect::get_parameter_components(int index)
{
    Parameter* p = parameter(index);
    return p ? component_count(p->decl->type) : 0;
}

// Linear search for an exact name match; with no compiled effect or no match it logs, flags a data
// error and returns -1.
int GL_Effect::get_parameter_index(const std::string& name)
{
    if (m_compiled)
        for (size_t i = 0; i < m_compiled->m_parameters.size(); ++i)
            if (m_compiled->m_parameters[i].decl->name == name)
                return int(i);
    const Parameter* handle = nullptr;
    LOG_CRITICAL(k_module, "effect \"%s\" has no parameter \"%s\"", get_name().c_str(), name.c_str());
    DATA_CHECK(handle != NULL);
    return -1;
}

Effect_handle GL_Effect::get_parameter_handle(const std::string& name)
{
    // A missing name yields a handle built from -1, which parameter() rejects on later use.
    return Effect_handle(get_parameter_index(name));
}

Effect_handle GL_Effect::get_parameter_handle(int index)
{
    // An invalid index gives a default-constructed handle rather than one carrying the bad index.
    return parameter(index) ? Effect_handle(index) : Effect_handle();
}

// Reads count elements, converting integer storage to float; positions past the stored length read
// as 0, so a 16-element read of a 4-float parameter gives four values and twelve zeros.
void GL_Effect::get_float_array(Effect_handle handle, float* values, int count)
{
    Parameter* p = parameter(handle.get_index());
    if (!p || !DATA_CHECK(values != nullptr || count <= 0))
        return;
    const GL_parameter_value& value = *p->value;
    for (int i = 0; i < count; ++i)
    {
        const size_t at = size_t(i);
        values[i] = is_integer(value.type) ? (at < value.ints.size() ? float(value.ints[at]) : 0.0f)
                                           : (at < value.floats.size() ? value.floats[at] : 0.0f);
    }
}

void GL_Effect::set_float_array(Effect_handle handle, const float* values, int count)
{
    set_float_array(handle.get_index(), values, count);
}

void GL_Effect::set_float(Effect_handle handle, float value)
{
    set_float_array(handle.get_index(), &value, 1);
}

void GL_Effect::set_int_array(Effect_handle handle, const int* values, int count)
{
    Parameter* p = parameter(handle.get_index());
    if (!p)
        return;
    write_ints(*p, values, count);
    // Called after every attempted write, including ones write_ints ignores for samplers or null
    // input.
    m_compiled->touch(*p);
}

void GL_Effect::set_int(Effect_handle handle, int value)
{
    set_int_array(handle, &value, 1);
}

// A null texture clears the binding; a non-null one is taken to be a GL_Texture, and its storage
// kind must map to the declared sampler type, otherwise nothing changes.
void GL_Effect::set_texture(Effect_handle handle, Texture* texture)
{
    Parameter* p = parameter(handle.get_index());
    if (!p || !DATA_CHECK(is_sampler(p->decl->type)))
        return;
    std::shared_ptr<GL_texture_storage> storage;
    if (texture)
    {
        storage = static_cast<GL_Texture*>(texture)->get_storage();
        if (!DATA_CHECK(sampler_type(storage->kind) == p->decl->type))
            return;
    }
    // The parameter keeps shared ownership of the texture's storage, not a pointer to the texture
    // object.
    p->value->texture = std::move(storage);
    m_compiled->touch(*p);
}

// Unlike the handle form, this one refuses null, so it cannot clear a binding.
void GL_Effect::set_texture(int index, Texture* texture)
{
    if (DATA_CHECK(texture != nullptr))
        set_texture(Effect_handle(index), texture);
}

void GL_Effect::set_float_array(int index, const float* values, int count)
{
    Parameter* p = parameter(index);
    if (!p)
        return;
    write_floats(*p, values, count);
    m_compiled->touch(*p);
}

void GL_Effect::set_float(int index, float value)
{
    set_float_array(index, &value, 1);
}

// A matrix is 16 consecutive floats; a parameter storing fewer keeps only the leading ones.
void GL_Effect::set_matrix(int index, const float* matrix)
{
    set_float_array(index, matrix, 16);
}

void GL_Effect::get_matrix(int index, float* matrix)
{
    get_float_array(Effect_handle(index), matrix, 16);
}

// Dispatches untyped data: FLOAT reads count floats from data, TEXTURE treats data itself as the
// Texture pointer and requires count 1, and any other type is only flagged.
void GL_Effect::set_parameter(int index, int type, int count, const void* data)
{
    if (type == EFFECT_PT_FLOAT)
        set_float_array(index, static_cast<const float*>(data), count);
    else if (type == EFFECT_PT_TEXTURE)
    {
        const int elements = count;
        if (DATA_CHECK(elements == 1))
            set_texture(index, const_cast<Texture*>(static_cast<const Texture*>(data)));
    }
    else
        DATA_CHECK(!"unknown effect parameter type");
}

// Returns the first annotation with this key, or an empty string when the key or the parameter is
// absent.
std::string GL_Effect::get_annotation(int index, const std::string& annotation)
{
    Parameter* p = parameter(index);
    if (p)
        for (const auto& entry : p->decl->annotations)
            if (entry.first == annotation)
                return entry.second;
    return std::string();
}

// Callers loop begin_pass over the returned count; 0 without a compiled effect means no passes
// run.
int GL_Effect::begin()
{
    if (!m_compiled)
    {
        REFUSE(k_module, "effect \"%s\" is not compiled (link it again after a context reset)", get_name().c_str());
        return 0;
    }
    return int(m_compiled->m_passes.size());
}

// end and end_pass both only clear the compiled effect's active pass.
void GL_Effect::end()
{
    if (m_compiled)
        m_compiled->end_pass();
}

void GL_Effect::begin_pass(int pass)
{
    if (m_compiled)
        m_compiled->begin_pass(pass);
}

void GL_Effect::end_pass()
{
    if (m_compiled)
        m_compiled->end_pass();
}
