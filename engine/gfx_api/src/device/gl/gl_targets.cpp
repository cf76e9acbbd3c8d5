#include "device/gl/gl_render_context.h"

#include "device/gl/gl_gpu_buffers.h"
#include "device/gl/gl_texture.h"

#include "core/assertion.h"
#include "core/log.h"

#include <algorithm>
#include <cstring>

namespace {

const char* const k_module = "GL_Render_context";

} // namespace

void GL_Render_context::set_render_target(Texture* texture)
{
    GL_Texture* target = static_cast<GL_Texture*>(texture);
    if (target)
    {
        GL_texture_storage& storage = *target->get_storage();
        if (!DATA_CHECK(storage.kind == Texture_kind::PLAIN) || !DATA_CHECK(storage.render_target))
            return;
        // A target emptied by a context reset gets new storage when it is
        // drawn into again; what it held is for its owner to draw anew.
        if (!storage.name && is_device_thread())
            storage.allocate_render_target();
        // Whatever is drawn into a target lies between its binding and its
        // release: both count as changes of its texels.
        storage.note_content_changed();
    }
    // Mip-maps that follow level 0 are made once the drawing into it ends.
    GL_Texture* const current = m_colour_target;
    if (current && current != target)
    {
        GL_texture_storage& previous = *current->get_storage();
        previous.note_content_changed();
        if (previous.autogen_mipmap && previous.name && is_device_thread())
        {
            m_state.bind_texture(GL_state_cache::k_texture_units - 1, GL_TEXTURE_2D, previous.name);
            glGenerateMipmap(GL_TEXTURE_2D);
        }
    }
    m_colour_target = target;
    bind_targets();
}

Texture* GL_Render_context::get_render_target()
{
    return m_colour_target;
}

Depth_buffer* GL_Render_context::get_depth_buffer()
{
    return m_depth_target;
}

void GL_Render_context::set_depth_buffer(Depth_buffer* depth_buffer)
{
    m_depth_target = static_cast<GL_Depth_buffer*>(depth_buffer);
    bind_targets();
}

// The colour target is the back buffer (the default framebuffer), the
// screenshot's renderbuffer while a screenshot is drawn, or a texture; the
// depth target is the default framebuffer's own, the screenshot's, or a
// depth buffer. GL cannot attach a depth buffer to the default framebuffer,
// which has none: with the back buffer as colour target nothing is tested.
void GL_Render_context::bind_targets()
{
    if (!m_gl_context)
        return;
    apply_scissor();
    GL_Texture* const colour_target = m_colour_target;
    GL_Depth_buffer* const depth_target = m_depth_target;
    const bool texture_colour = colour_target && colour_target->get_storage()->name;
    if (!texture_colour && !m_taking_screenshot)
    {
        if (depth_target && !m_warned_back_buffer_depth)
        {
            LOG_WARN(k_module, "a depth buffer needs a texture render target; the back buffer draws without one");
            m_warned_back_buffer_depth = true;
        }
        m_state.bind_framebuffer(0);
        m_state.set_viewport(m_width, m_height);
        m_target_flip = 1.0f;
        return;
    }

    m_state.bind_framebuffer(m_target_framebuffer);
    int width = m_screenshot.width, height = m_screenshot.height;
    if (texture_colour)
    {
        const GL_texture_storage& storage = *colour_target->get_storage();
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, storage.name, 0);
        width = int(storage.width);
        height = int(storage.height);
    }
    else
    {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_screenshot.colour);
    }

    GLuint depth = 0;
    bool stencil = false;
    if (depth_target && depth_target->is_valid())
    {
        depth = depth_target->get_name();
        stencil = depth_target->has_stencil();
    }
    else if (m_taking_screenshot && !texture_colour)
    {
        // Only with the screenshot's own colour buffer: a texture target of
        // another size would be clipped to the screenshot's depth buffer.
        depth = m_screenshot.depth;
        stencil = true;
    }
    // The depth-stencil attachment point sets the depth and the stencil
    // attachments together.
    if (stencil)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    else
    {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    }
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        LOG_CRITICAL(k_module, "render target incomplete (0x%x): a depth buffer smaller than its colour target?",
                     status);
    m_state.set_viewport(width, height);
    m_target_flip = texture_colour ? -1.0f : 1.0f;
}

void GL_Render_context::clear_render_target(unsigned argb)
{
    m_state.open_colour_mask();
    glClearColor(float((argb >> 16) & 0xff) / 255.0f, float((argb >> 8) & 0xff) / 255.0f, float(argb & 0xff) / 255.0f,
                 float((argb >> 24) & 0xff) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void GL_Render_context::clear_depth_buffer(float z)
{
    m_state.open_depth_mask();
    m_state.open_stencil_mask();
    glClearDepth(z);
    glClearStencil(0);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void GL_Render_context::set_scissor(int x, int y, int width, int height)
{
    m_scissor = Scissor{true, m_scissor.enabled, m_colour_target, x, y, std::max(width, 0), std::max(height, 0)};
    apply_scissor();
}

void GL_Render_context::clear_scissor()
{
    m_scissor.set = false;
    apply_scissor();
}

void GL_Render_context::apply_scissor()
{
    if (!m_gl_context)
        return;
    GL_Texture* const colour_target = m_colour_target;
    const bool limit = m_scissor.set && m_scissor.target == colour_target && (colour_target || !m_taking_screenshot);
    if (limit != m_scissor.enabled)
        limit ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
    m_scissor.enabled = limit;
    if (!limit)
        return;
    // Texture targets store their top row first; the back buffer its
    // bottom row.
    const int target_height = colour_target ? int(colour_target->get_storage()->height) : m_height;
    const int gl_y = colour_target ? m_scissor.y : target_height - m_scissor.y - m_scissor.height;
    glScissor(m_scissor.x, gl_y, m_scissor.width, m_scissor.height);
}

void GL_Render_context::copy_to_render_target(Texture* source, int x, int y, int width, int height)
{
    GL_Texture* const colour_target = m_colour_target;
    if (!m_gl_context || !DATA_CHECK(source && colour_target))
        return;
    GL_texture_storage& from = *static_cast<GL_Texture*>(source)->get_storage();
    const GL_texture_storage& to = *colour_target->get_storage();
    if (!DATA_CHECK(from.render_target && from.width == to.width && from.height == to.height))
        return;
    if (!m_copy_framebuffer)
        glGenFramebuffers(1, &m_copy_framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_copy_framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, from.get_name(), 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_target_framebuffer);
    // Both are textures: rows match without a flip.
    glBlitFramebuffer(x, y, x + width, y + height, x, y, x + width, y + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    m_state.forget_framebuffer();
    m_state.bind_framebuffer(m_target_framebuffer);
}

void GL_Render_context::begin_render()
{
    run_deferred_work();
}

void GL_Render_context::end_render()
{
    if (m_colour_target || m_taking_screenshot)
        return;
    SDL_GL_SwapWindow(m_foreign_window ? m_foreign_window : m_window);
    GLsync& fence = m_frame_fences[m_next_frame_fence];
    if (fence)
    {
        glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000u);
        glDeleteSync(fence);
    }
    fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    m_next_frame_fence ^= 1;
}

void GL_Render_context::release_target_objects()
{
    if (m_target_framebuffer)
        m_state.delete_framebuffer(m_target_framebuffer);
    m_target_framebuffer = 0;
    if (m_copy_framebuffer)
        m_state.delete_framebuffer(m_copy_framebuffer);
    m_copy_framebuffer = 0;
    if (m_scissor.enabled && m_gl_context)
        glDisable(GL_SCISSOR_TEST);
    m_scissor = Scissor();
}

void GL_Render_context::get_mouse_position(int& x, int& y)
{
    x = y = -10000;
    SDL_Window* window = m_foreign_window ? m_foreign_window : m_window;
    if (!DATA_CHECK(window != nullptr))
        return;
    int local_x = 0, local_y = 0;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0)
    {
        // The pointer as it is now, not as the last event left it.
        int window_x = 0, window_y = 0;
        SDL_GetGlobalMouseState(&local_x, &local_y);
        SDL_GetWindowPosition(window, &window_x, &window_y);
        local_x -= window_x;
        local_y -= window_y;
    }
    else if (SDL_GetMouseFocus() == window)
        SDL_GetMouseState(&local_x, &local_y);
    else
        return;
    if (local_x >= 0 && local_x < m_width && local_y >= 0 && local_y < m_height)
    {
        x = local_x;
        y = local_y;
    }
}
