#pragma once

#include "effects/effect.h"
#include "effects/effect_source.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class GL_Render_context;
struct GL_texture_storage;

// The value of one parameter: floats, or integers for int, ivecN and bool,
// or a texture for samplers. The generation changes with every write, so a
// program uploads only what changed since its last upload.
struct GL_parameter_value
{
    Effect_value_type type = Effect_value_type::FLOAT;
    int elements = 1;
    std::vector<float> floats;
    std::vector<int> ints;
    std::shared_ptr<GL_texture_storage> texture;
    uint64_t generation = 0;
};

// The values of the parameters declared shared, common to every effect of
// one render context.
class GL_effect_pool
{
public:
    // The pool's value for the declaration, made from its defaults on first
    // use; null when an earlier effect declared the name with another type.
    GL_parameter_value* find_or_add(const Effect_parameter_decl& decl, uint64_t generation);

private:
    std::map<std::string, std::unique_ptr<GL_parameter_value>> m_values;
};

// One compiled effect file: its parameters with their values, the programs
// of the current technique's passes and their sampler objects. Several
// registry entries can use one (links and redirections).
class GL_compiled_effect
{
public:
    // Reads, parses and compiles the file; null (logged) on failure.
    static std::shared_ptr<GL_compiled_effect> compile(GL_Render_context& context, const std::string& file);
    ~GL_compiled_effect();

    GL_compiled_effect(const GL_compiled_effect&) = delete;
    GL_compiled_effect& operator=(const GL_compiled_effect&) = delete;

    // Takes the values of parameters of the same name, type and length from
    // an earlier compilation of the file.
    void adopt_values(const GL_compiled_effect& earlier);

    struct Parameter
    {
        const Effect_parameter_decl* decl = nullptr;
        GL_parameter_value* value = nullptr; // own, or the pool's
        std::unique_ptr<GL_parameter_value> own;
        GLuint sampler = 0;
    };

    struct Pass
    {
        GLuint program = 0;
        const Pass_state* state = nullptr;
        std::vector<GLint> locations;       // per parameter; -1 when unused
        std::vector<int> units;             // per sampler parameter; -1 when unused
        std::vector<uint64_t> uploaded;     // generation uploaded, per parameter
        GLint flip_location = -1;
        float uploaded_flip = 0;
    };

    GL_Render_context& m_context;
    Effect_source m_source;
    std::vector<Parameter> m_parameters;
    std::vector<Pass> m_passes; // of the current technique
    int m_technique = -1;
    int m_active_pass = -1;

    void begin_pass(int pass);
    void end_pass() { m_active_pass = -1; }
    // Uploads changed values to the active pass's program; from a setter
    // while a pass is active.
    void commit();
    void touch(Parameter& parameter);

private:
    explicit GL_compiled_effect(GL_Render_context& context) : m_context(context) {}
    bool make_parameters();
    bool choose_technique(const std::string& file);
    bool meets(const Technique_requirements& requirements, int& glsl_version) const;
    bool build_pass(const std::string& file, const Effect_technique& technique, const Effect_pass& pass, Pass& out);
    void bind_textures(const Pass& pass);
    void release_programs();
};

// A registry entry: a name for a compiled effect. A link entry only names
// another effect; a real entry compiles its own file and may be redirected
// to another effect's compiled effect, keeping its own aside.
class GL_Effect : public Effect
{
public:
    GL_Effect(GL_Render_context* context, const std::string& name, const std::string& file, bool link)
        : Effect(name, file), m_context(context), m_link(link)
    {
    }

    bool is_link() const { return m_link; }
    const std::shared_ptr<GL_compiled_effect>& get_compiled() const { return m_compiled; }
    void set_compiled(std::shared_ptr<GL_compiled_effect> compiled) { m_compiled = std::move(compiled); }
    std::shared_ptr<GL_compiled_effect>& kept_aside() { return m_kept_aside; }

    int get_last_parameter_index() override;
    std::string get_parameter_name(int index) override;
    Effect_parameter_type get_parameter_type(int index) override;
    int get_parameter_elements(int index) override;
    int get_parameter_components(int index) override;
    int get_parameter_index(const std::string& name) override;
    Effect_handle get_parameter_handle(const std::string& name) override;
    Effect_handle get_parameter_handle(int index) override;
    void get_float_array(Effect_handle handle, float* values, int count) override;
    void set_float_array(Effect_handle handle, const float* values, int count) override;
    void set_float(Effect_handle handle, float value) override;
    void set_int_array(Effect_handle handle, const int* values, int count) override;
    void set_int(Effect_handle handle, int value) override;
    void set_texture(Effect_handle handle, Texture* texture) override;
    void set_texture(int index, Texture* texture) override;
    void set_float_array(int index, const float* values, int count) override;
    void set_float(int index, float value) override;
    void set_matrix(int index, const float* matrix) override;
    void get_matrix(int index, float* matrix) override;
    void set_parameter(int index, int type, int count, const void* data) override;
    std::string get_annotation(int index, const std::string& annotation) override;
    int begin() override;
    void end() override;
    void begin_pass(int pass) override;
    void end_pass() override;

private:
    GL_compiled_effect::Parameter* parameter(int index);

    GL_Render_context* m_context;
    bool m_link;
    std::shared_ptr<GL_compiled_effect> m_compiled;
    std::shared_ptr<GL_compiled_effect> m_kept_aside;
};
