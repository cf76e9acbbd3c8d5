#pragma once

#include "device/gpu_buffer.h"

#include <epoxy/gl.h>

#include <mutex>
#include <vector>

class GL_Render_context;

// A depth or depth-stencil renderbuffer; empty after a context reset.
class GL_Depth_buffer : public Depth_buffer
{
public:
    GL_Depth_buffer(GL_Render_context* context, GLenum internal_format, int width, int height);
    ~GL_Depth_buffer() override;

    GLuint get_name() const { return m_renderbuffer; }
    bool has_stencil() const { return m_internal_format == GL_DEPTH24_STENCIL8; }
    int get_width() const { return m_width; }
    int get_height() const { return m_height; }
    bool is_valid() const { return m_renderbuffer != 0; }
    void release_device_copy();
    void detach_from_context() { m_context = nullptr; }

private:
    GL_Render_context* m_context;
    GLenum m_internal_format;
    int m_width;
    int m_height;
    GLuint m_renderbuffer = 0;
};

// Vertex or index data kept in memory, as the device's managed pool keeps
// it, and copied to a GL buffer on the device thread when first drawn after
// a change. So buffers can be made and filled on the load worker.
class GL_static_buffer
{
public:
    GL_static_buffer(GL_Render_context* context, size_t bytes);
    ~GL_static_buffer();

    void* lock_bytes();
    void unlock_bytes();
    // The GL buffer with the current contents; device thread only.
    GLuint get_name();
    size_t get_size() const { return m_data.size(); }
    GL_Render_context* get_context() const { return m_context; }
    void detach_from_context();

private:
    GL_Render_context* m_context;
    std::mutex m_mutex;
    std::vector<unsigned char> m_data;
    GLuint m_buffer = 0;
    bool m_dirty = true;
    bool m_locked = false;
};

class GL_Vertex_buffer : public Vertex_buffer
{
public:
    GL_Vertex_buffer(GL_Render_context* context, size_t bytes) : m_buffer(context, bytes) {}
    ~GL_Vertex_buffer() override;
    void* lock() override { return m_buffer.lock_bytes(); }
    void unlock() override { m_buffer.unlock_bytes(); }
    GL_static_buffer& buffer() { return m_buffer; }

private:
    GL_static_buffer m_buffer;
};

// 16-bit indices.
class GL_Index_buffer : public Index_buffer
{
public:
    GL_Index_buffer(GL_Render_context* context, size_t bytes) : m_buffer(context, bytes) {}
    void* lock() override { return m_buffer.lock_bytes(); }
    void unlock() override { m_buffer.unlock_bytes(); }
    GL_static_buffer& buffer() { return m_buffer; }

private:
    GL_static_buffer m_buffer;
};
