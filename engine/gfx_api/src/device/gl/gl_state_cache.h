#pragma once

#include "effects/effect_source.h"

#include <epoxy/gl.h>

// Mirrors the GL state the engine changes so that redundant calls are
// skipped. Every change and every deletion of a bound object goes through
// here, so that the mirror never names an object GL has forgotten (GL reuses
// names).
class GL_state_cache
{
public:
    static const int k_texture_units = 16;

    // Sets the state the mirror starts from; after context creation.
    void reset();

    // Applies every state of a pass; `target_flip` as the render context's.
    void apply(const Pass_state& state, float target_flip);

    void use_program(GLuint program);
    void bind_vertex_array(GLuint vertex_array);
    void bind_array_buffer(GLuint buffer);
    void bind_framebuffer(GLuint framebuffer);
    // After binding read and draw framebuffers directly.
    void forget_framebuffer() { m_framebuffer = ~0u; }
    void set_viewport(int width, int height);
    // Binds and makes the unit the active one.
    void bind_texture(int unit, GLenum target, GLuint texture);
    void bind_sampler(int unit, GLuint sampler);

    // Clears write whatever the last pass masked: these open the masks a
    // clear needs and keep the mirror true.
    void open_colour_mask();
    void open_depth_mask();
    void open_stencil_mask();

    void delete_texture(GLuint texture);
    void delete_buffer(GLuint buffer);
    void delete_program(GLuint program);
    void delete_vertex_array(GLuint vertex_array);
    void delete_framebuffer(GLuint framebuffer);
    void delete_sampler(GLuint sampler);

private:
    void set_enabled(GLenum capability, bool enabled, bool& mirror);
    void apply_stencil(const Pass_state& state);

    Pass_state m_pass;
    bool m_front_clockwise = true;
    GLuint m_program = 0;
    GLuint m_vertex_array = 0;
    GLuint m_array_buffer = 0;
    GLuint m_framebuffer = 0;
    int m_viewport_width = -1;
    int m_viewport_height = -1;
    int m_active_unit = 0;
    GLuint m_textures[k_texture_units] = {};
    GLenum m_texture_targets[k_texture_units] = {};
    GLuint m_samplers[k_texture_units] = {};
    bool m_polygon_offset = false;
};
