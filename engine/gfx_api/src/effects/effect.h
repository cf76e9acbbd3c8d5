#pragma once

#include <string>

class Texture;

enum Effect_parameter_type
{
    EFFECT_PT_FLOAT = 0,
    EFFECT_PT_TEXTURE = 1
};

// Names one top-level parameter of one effect. Handles stay valid for the
// life of the effect, across recompilation after a context reset.
class Effect_handle
{
public:
    Effect_handle() = default;
    explicit Effect_handle(int index) : m_index(index) {}

    int get_index() const { return m_index; }
    bool is_valid() const { return m_index >= 0; }

private:
    int m_index = -1;
};

// A compiled effect file: parameters, the current technique and its passes.
// Made and owned by the render context (register_effect); the effect files
// and their format are described in docs/effects.md.
//
// Parameters are addressed by handle, by index (top-level parameters in
// declaration order) or by name. Values set here persist until changed and
// reach the shaders at begin_pass; values set between begin_pass and
// end_pass take effect at once. Shared parameters hold one value for all
// effects of the render context. Unknown names, indices and handles are
// logged and the operation refused.
class Effect
{
public:
    Effect(const std::string& name, const std::string& file) : m_name(name), m_file(file) {}
    virtual ~Effect() = default;

    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    const std::string& get_name() const { return m_name; }
    // The resource the effect was compiled from.
    const std::string& get_file() const { return m_file; }

    // Index of the last parameter; 0 when there is none.
    virtual int get_last_parameter_index() = 0;
    virtual std::string get_parameter_name(int index) = 0;
    // EFFECT_PT_FLOAT for float, vector and matrix parameters,
    // EFFECT_PT_TEXTURE for samplers.
    virtual Effect_parameter_type get_parameter_type(int index) = 0;
    // Array length; 1 for a non-array.
    virtual int get_parameter_elements(int index) = 0;
    // Components of one element (4 for a vec4, 16 for a mat4, 1 for a
    // sampler); 0 for an unknown index.
    virtual int get_parameter_components(int index) = 0;
    // -1 (logged) when the effect has no such parameter.
    virtual int get_parameter_index(const std::string& name) = 0;
    virtual Effect_handle get_parameter_handle(const std::string& name) = 0;
    virtual Effect_handle get_parameter_handle(int index) = 0;

    virtual void get_float_array(Effect_handle handle, float* values, int count) = 0;
    virtual void set_float_array(Effect_handle handle, const float* values, int count) = 0;
    virtual void set_float(Effect_handle handle, float value) = 0;
    virtual void set_int_array(Effect_handle handle, const int* values, int count) = 0;
    virtual void set_int(Effect_handle handle, int value) = 0;
    // A null texture unbinds. The effect keeps the device texture alive
    // while it is bound, even if the Texture object is deleted.
    virtual void set_texture(Effect_handle handle, Texture* texture) = 0;

    virtual void set_texture(int index, Texture* texture) = 0;
    virtual void set_float_array(int index, const float* values, int count) = 0;
    virtual void set_float(int index, float value) = 0;
    // 16 floats row by row (the engine's Matrix: row vectors multiplied from
    // the left); in GLSL, `m * v` then transforms as the engine does.
    virtual void set_matrix(int index, const float* matrix) = 0;
    virtual void get_matrix(int index, float* matrix) = 0;
    // EFFECT_PT_FLOAT: `count` floats at `data`; EFFECT_PT_TEXTURE: count 1
    // and `data` is the Texture*.
    virtual void set_parameter(int index, int type, int count, const void* data) = 0;
    // The value of the parameter's string annotation; empty when it has none.
    virtual std::string get_annotation(int index, const std::string& annotation) = 0;

    // Starts the current technique; returns its number of passes (0 when the
    // effect has no valid technique).
    virtual int begin() = 0;
    virtual void end() = 0;
    // Applies the pass's programs, render states and parameters.
    virtual void begin_pass(int pass) = 0;
    virtual void end_pass() = 0;

private:
    std::string m_name;
    std::string m_file;
};
