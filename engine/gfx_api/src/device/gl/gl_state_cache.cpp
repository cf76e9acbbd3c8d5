/*
 * Keeps a mirror of the GL state set by passes, programs, vertex arrays, buffers, framebuffers,
 * the viewport, textures and samplers, and issues a GL call only when the asked value differs from
 * the mirror. reset puts the mirrors back to their defaults and writes a fixed state to the device
 * outright. After that, state changed by direct GL calls leaves a mirror stale, and later calls
 * through the cache could be skipped wrongly. The delete methods clear any mirror entry that holds
 * the deleted name, so that a new object given the same name by GL still gets bound.
 */
#include "device/gl/gl_state_cache.h"

namespace {

// Each table is indexed by the enum's value, so the enum's members must stay in the same order as
// the table's entries.
GLenum to_gl(Compare_function function)
{
    static const GLenum table[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                   GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return table[int(function)];
}

GLenum to_gl(Blend_factor factor)
{
    static const GLenum table[] = {GL_ZERO,
                                   GL_ONE,
                                   GL_SRC_COLOR,
                                   GL_ONE_MINUS_SRC_COLOR,
                                   GL_SRC_ALPHA,
                                   GL_ONE_MINUS_SRC_ALPHA,
                                   GL_DST_ALPHA,
                                   GL_ONE_MINUS_DST_ALPHA,
                                   GL_DST_COLOR,
                                   GL_ONE_MINUS_DST_COLOR,
                                   GL_SRC_ALPHA_SATURATE};
    return table[int(factor)];
}

GLenum to_gl(Blend_operation operation)
{
    static const GLenum table[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
    return table[int(operation)];
}

GLenum to_gl(Stencil_operation operation)
{
    static const GLenum table[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return table[int(operation)];
}

} // namespace

// The assignment resets every mirror; the GL calls below then set the device directly, without
// comparing, because its real state is not known here.
void GL_state_cache::reset()
{
    *this = GL_state_cache();
    // GL's own defaults differ from a pass's defaults in these.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBlendEquation(GL_FUNC_ADD);
    glDisable(GL_STENCIL_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xffffffff);
    glStencilFunc(GL_ALWAYS, 0, 0xffffffff);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0, 0);
    // Alignment 1 lets uploads and readbacks use tightly packed rows of any width, such as RGB
    // rows of 3 x width bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glActiveTexture(GL_TEXTURE0);
}

// mirror is the cached flag for capability; GL is called only when the wanted value differs from
// it.
void GL_state_cache::set_enabled(GLenum capability, bool enabled, bool& mirror)
{
    if (enabled == mirror)
        return;
    mirror = enabled;
    if (enabled)
        glEnable(capability);
    else
        glDisable(capability);
}

// Brings the device to pass state s, comparing each piece with m_pass; target_flip is the
// context's get_target_flip value.
void GL_state_cache::apply(const Pass_state& s, float target_flip)
{
    Pass_state& m = m_pass;
    set_enabled(GL_DEPTH_TEST, s.depth_test, m.depth_test);
    if (s.depth_write != m.depth_write)
        glDepthMask((m.depth_write = s.depth_write) ? GL_TRUE : GL_FALSE);
    if (s.depth_function != m.depth_function)
        glDepthFunc(to_gl(m.depth_function = s.depth_function));

    // Polygon offset is on only while either bias is non-zero. The offset values are then sent as
    // slope factor first and constant units second, the order glPolygonOffset takes them in.
    const bool offset = s.depth_bias != 0 || s.slope_depth_bias != 0;
    set_enabled(GL_POLYGON_OFFSET_FILL, offset, m_polygon_offset);
    if (offset && (s.depth_bias != m.depth_bias || s.slope_depth_bias != m.slope_depth_bias))
        glPolygonOffset(m.slope_depth_bias = s.slope_depth_bias, m.depth_bias = s.depth_bias);

    set_enabled(GL_BLEND, s.blend, m.blend);
    if (s.blend_src != m.blend_src || s.blend_dst != m.blend_dst)
        glBlendFunc(to_gl(m.blend_src = s.blend_src), to_gl(m.blend_dst = s.blend_dst));
    if (s.blend_operation != m.blend_operation)
        glBlendEquation(to_gl(m.blend_operation = s.blend_operation));

    // Triangles that look clockwise on the target are GL's front faces.
    // Texture targets hold their rows top first, which mirrors GL's winding.
    const bool front_clockwise = target_flip > 0;
    // With target_flip -1 the front face becomes GL_CCW, so a cull mode keeps culling the same
    // faces as they appear on the target.
    if (front_clockwise != m_front_clockwise)
        glFrontFace((m_front_clockwise = front_clockwise) ? GL_CW : GL_CCW);
    if (s.cull != m.cull)
    {
        if (s.cull == Cull_mode::NONE)
            glDisable(GL_CULL_FACE);
        else
        {
            if (m.cull == Cull_mode::NONE)
                glEnable(GL_CULL_FACE);
            // Cull_mode::CW culls GL's front faces, which are the ones clockwise on the target;
            // any other mode that is not NONE culls the back faces.
            glCullFace(s.cull == Cull_mode::CW ? GL_FRONT : GL_BACK);
        }
        m.cull = s.cull;
    }

    if (s.colour_write != m.colour_write)
    {
        m.colour_write = s.colour_write;
        // colour_write bits 1, 2, 4 and 8 stand for red, green, blue and alpha; a value of 5
        // writes red and blue only.
        glColorMask(s.colour_write & 1 ? GL_TRUE : GL_FALSE, s.colour_write & 2 ? GL_TRUE : GL_FALSE,
                    s.colour_write & 4 ? GL_TRUE : GL_FALSE, s.colour_write & 8 ? GL_TRUE : GL_FALSE);
    }
    apply_stencil(s);
}

void GL_state_cache::apply_stencil(const Pass_state& s)
{
    Pass_state& m = m_pass;
    set_enabled(GL_STENCIL_TEST, s.stencil, m.stencil);
    // The write mask is kept in step even with stencil off, since glClear honours it.
    if (s.stencil_write_mask != m.stencil_write_mask)
        glStencilMask(m.stencil_write_mask = s.stencil_write_mask);
    // With stencil off, the face functions are left as they are; the mirror still matches the
    // device because neither one changes.
    if (!s.stencil)
        return;
    // One-sided stencil uses the clockwise face for back faces too.
    const Stencil_face& ccw = s.two_sided_stencil ? s.stencil_ccw : s.stencil_cw;
    // Reference and mask are shared by both faces, so a change to either one resends both faces.
    const bool reference_changed = s.stencil_ref != m.stencil_ref || s.stencil_mask != m.stencil_mask;
    if (reference_changed || !(s.stencil_cw == m.stencil_cw))
    {
        glStencilFuncSeparate(GL_FRONT, to_gl(s.stencil_cw.function), s.stencil_ref, s.stencil_mask);
        glStencilOpSeparate(GL_FRONT, to_gl(s.stencil_cw.fail), to_gl(s.stencil_cw.depth_fail),
                            to_gl(s.stencil_cw.pass));
        m.stencil_cw = s.stencil_cw;
    }
    if (reference_changed || !(ccw == m.stencil_ccw))
    {
        glStencilFuncSeparate(GL_BACK, to_gl(ccw.function), s.stencil_ref, s.stencil_mask);
        glStencilOpSeparate(GL_BACK, to_gl(ccw.fail), to_gl(ccw.depth_fail), to_gl(ccw.pass));
        m.stencil_ccw = ccw;
    }
    m.stencil_ref = s.stencil_ref;
    m.stencil_mask = s.stencil_mask;
}

void GL_state_cache::use_program(GLuint program)
{
    if (program != m_program)
        glUseProgram(m_program = program);
}

void GL_state_cache::bind_vertex_array(GLuint vertex_array)
{
    if (vertex_array != m_vertex_array)
        glBindVertexArray(m_vertex_array = vertex_array);
}

void GL_state_cache::bind_array_buffer(GLuint buffer)
{
    if (buffer != m_array_buffer)
        glBindBuffer(GL_ARRAY_BUFFER, m_array_buffer = buffer);
}

void GL_state_cache::bind_framebuffer(GLuint framebuffer)
{
    if (framebuffer != m_framebuffer)
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer = framebuffer);
}

void GL_state_cache::set_viewport(int width, int height)
{
    if (width != m_viewport_width || height != m_viewport_height)
        glViewport(0, 0, m_viewport_width = width, m_viewport_height = height);
}

void GL_state_cache::bind_texture(int unit, GLenum target, GLuint texture)
{
    // Units outside 0..k_texture_units-1 are ignored without any GL call.
    if (unit < 0 || unit >= k_texture_units)
        return;
    // The unit becomes the active one even when its binding stays, so that
    // texture calls after this one reach the texture bound here.
    if (unit != m_active_unit)
        glActiveTexture(GL_TEXTURE0 + (m_active_unit = unit));
    if (m_textures[unit] == texture && m_texture_targets[unit] == target)
        return;
    // A unit holds one binding per target; unbind the old target so that a
    // sampler of another type never sees a stale texture.
    if (m_texture_targets[unit] && m_texture_targets[unit] != target && m_textures[unit])
        glBindTexture(m_texture_targets[unit], 0);
    glBindTexture(target, texture);
    m_textures[unit] = texture;
    m_texture_targets[unit] = target;
}

void GL_state_cache::bind_sampler(int unit, GLuint sampler)
{
    if (unit >= 0 && unit < k_texture_units && m_samplers[unit] != sampler)
        glBindSampler(GLuint(unit), m_samplers[unit] = sampler);
}

void GL_state_cache::open_colour_mask()
{
    // glClear is limited by the write masks, so a clear that follows a pass which masked writes
    // needs these opened first.
    if (m_pass.colour_write != 0xf)
    {
        m_pass.colour_write = 0xf;
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
}

void GL_state_cache::open_depth_mask()
{
    if (!m_pass.depth_write)
    {
        m_pass.depth_write = true;
        glDepthMask(GL_TRUE);
    }
}

void GL_state_cache::open_stencil_mask()
{
    if (m_pass.stencil_write_mask != 0xffffffff)
        glStencilMask(m_pass.stencil_write_mask = 0xffffffff);
}

void GL_state_cache::delete_texture(GLuint texture)
{
    // Every unit still recording the name is cleared; otherwise a new texture given the same name
    // would be taken as already bound.
    for (int unit = 0; unit < k_texture_units; ++unit)
        if (m_textures[unit] == texture)
            m_textures[unit] = 0;
    glDeleteTextures(1, &texture);
}

void GL_state_cache::delete_buffer(GLuint buffer)
{
    // Only the array buffer binding is mirrored, so it is the only one cleared here.
    if (m_array_buffer == buffer)
        m_array_buffer = 0;
    glDeleteBuffers(1, &buffer);
}

void GL_state_cache::delete_program(GLuint program)
{
    if (m_program == program)
        m_program = 0;
    glDeleteProgram(program);
}

void GL_state_cache::delete_vertex_array(GLuint vertex_array)
{
    if (m_vertex_array == vertex_array)
        m_vertex_array = 0;
    glDeleteVertexArrays(1, &vertex_array);
}

void GL_state_cache::delete_framebuffer(GLuint framebuffer)
{
    if (m_framebuffer == framebuffer)
        m_framebuffer = 0;
    glDeleteFramebuffers(1, &framebuffer);
}

void GL_state_cache::delete_sampler(GLuint sampler)
{
    for (int unit = 0; unit < k_texture_units; ++unit)
        if (m_samplers[unit] == sampler)
            m_samplers[unit] = 0;
    glDeleteSamplers(1, &sampler);
}
