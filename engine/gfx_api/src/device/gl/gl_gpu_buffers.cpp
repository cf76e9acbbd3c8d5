/*
 * Implements depth renderbuffers and static vertex and index buffers for the GL context. Static
 * buffers keep their bytes in memory, filled through lock_bytes and unlock_bytes under a mutex,
 * which marks them dirty. get_name uploads dirty, unlocked data to a GL buffer on the device
 * thread. Both kinds report their destruction to the context, unless the context has detached them
 * first, in which case it already deleted their GL objects.
 */
#include "device/gl/gl_gpu_buffers.h"

#include "device/gl/gl_render_context.h"

#include "core/assertion.h"

GL_Depth_buffer::GL_Depth_buffer(GL_Render_context* context, GLenum internal_format, int width, int height)
    : m_context(context), m_internal_format(internal_format), m_width(width), m_height(height)
{
    glGenRenderbuffers(1, &m_renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffer);
    // Storage is allocated once, here. release_device_copy later leaves the name at 0, so is_valid
    // turns false.
    glRenderbufferStorage(GL_RENDERBUFFER, internal_format, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

GL_Depth_buffer::~GL_Depth_buffer()
{
    // A detached buffer has nothing to unregister and no name left to delete.
    if (!m_context)
        return;
    m_context->on_depth_buffer_destroyed(this);
    release_device_copy();
}

void GL_Depth_buffer::release_device_copy()
{
    if (m_renderbuffer)
        glDeleteRenderbuffers(1, &m_renderbuffer);
    m_renderbuffer = 0;
}

GL_static_buffer::GL_static_buffer(GL_Render_context* context, size_t bytes) : m_context(context), m_data(bytes)
{
    m_context->on_static_buffer_created(this);
}

GL_static_buffer::~GL_static_buffer()
{
    if (!m_context)
        return;
    m_context->on_static_buffer_destroyed(this);
    // The name goes back through the context, which queues it, so a buffer may be destroyed off
    // the device thread.
    if (m_buffer)
        m_context->release_buffer_name(m_buffer);
}

void GL_static_buffer::detach_from_context()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_context = nullptr;
    // The context's end deletes its GL objects with it.
    m_buffer = 0;
}

GL_Vertex_buffer::~GL_Vertex_buffer()
{
    if (m_buffer.get_context())
        m_buffer.get_context()->on_vertex_buffer_destroyed(this);
}

void* GL_static_buffer::lock_bytes()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // Locks do not nest: a second lock before unlock asserts.
    ENGINE_ASSERT(!m_locked);
    m_locked = true;
    return m_data.data();
}

void GL_static_buffer::unlock_bytes()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_locked = false;
    m_dirty = true;
}

GLuint GL_static_buffer::get_name()
{
    // On any other thread, or after detaching, this returns 0 and leaves dirty data for a later
    // call on the device thread.
    if (!m_context || !m_context->is_device_thread())
        return 0;
    std::lock_guard<std::mutex> guard(m_mutex);
    // While locked, the previous upload is returned, or 0 if nothing has been uploaded yet.
    if (m_dirty && !m_locked)
    {
        if (!m_buffer)
            glGenBuffers(1, &m_buffer);
        // The copy target leaves the array and index bindings (vertex-array
        // state) alone.
        glBindBuffer(GL_COPY_WRITE_BUFFER, m_buffer);
        // Each upload respecifies the whole store from m_data.
        glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(m_data.size()), m_data.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
        m_dirty = false;
    }
    return m_buffer;
}
