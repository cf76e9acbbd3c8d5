/*
 * Feeds vertices to the draws of the GL render context. Registered vertex types become layouts
 * with a fixed attribute location per element. Vertices come either from stream sources the caller
 * sets or from one streaming buffer filled through lock_vertices and unlock_vertices. Each draw
 * binds the layout's vertex array and rewrites attribute pointers only for streams whose buffer,
 * offset or stride changed since that layout last drew.
 */
#include "device/gl/gl_render_context.h"

#include "device/gl/gl_gpu_buffers.h"
#include "device/gl/gl_vertex_layout.h"

#include "core/assertion.h"
#include "core/log.h"

namespace {

const char* const k_module = "GL_Render_context";

struct Primitive
{
    GLenum mode;
    GLsizei vertices;
};

// Turns a primitive count into a vertex count, e.g. 10 triangles take 30 vertices as a list but 12
// as a strip, and 5 line-strip segments take 6.
Primitive primitive(Render_context::Draw_primitive_type type, size_t count)
{
    const GLsizei n = GLsizei(count);
    switch (type)
    {
    case Render_context::DPT_POINTLIST:
        return {GL_POINTS, n};
    case Render_context::DPT_LINELIST:
        return {GL_LINES, n * 2};
    case Render_context::DPT_LINESTRIP:
        return {GL_LINE_STRIP, n + 1};
    case Render_context::DPT_TRIANGLESTRIP:
        return {GL_TRIANGLE_STRIP, n + 2};
    case Render_context::DPT_TRIANGLEFAN:
        return {GL_TRIANGLE_FAN, n + 2};
    default:
        return {GL_TRIANGLES, n * 3};
    }
}

bool valid_primitive(int type)
{
    // Types outside the range from point list to fan are reported and not drawn.
    return DATA_CHECK(type >= Render_context::DPT_POINTLIST && type <= Render_context::DPT_TRIANGLEFAN);
}

} // namespace

// Locations are fixed per usage: position 0, normal 1, colours 2 and 3, and texture coordinates 4
// to 11 (index 3 gives 7). Any other usage or index gives -1, which registration refuses.
int attribute_location(int usage, int usage_index)
{
    switch (usage)
    {
    case Render_context::VEA_POSITION:
        return usage_index == 0 ? 0 : -1;
    case Render_context::VEA_NORMAL:
        return usage_index == 0 ? 1 : -1;
    case Render_context::VEA_COLOR:
        return usage_index >= 0 && usage_index < 2 ? 2 + usage_index : -1;
    case Render_context::VEA_TEXCOORD:
        return usage_index >= 0 && usage_index < 8 ? 4 + usage_index : -1;
    default:
        return -1;
    }
}

void GL_Render_context::register_vertex_type(const std::string& name, const Vertex_element* elements, int count)
{
    std::lock_guard<std::mutex> lock(m_objects_mutex);
    auto iter = m_vertex_types.find(name);
    // A name is registered only once, and only with at least one element.
    if (!DATA_CHECK(iter == m_vertex_types.end()) || !DATA_CHECK(elements != nullptr && count > 0))
        return;
    auto layout = std::make_unique<Vertex_layout>();
    for (int i = 0; i < count; ++i)
    {
        const Vertex_element& element = elements[i];
        // Only the low 8 bits of usage_index choose the location.
        const int location = attribute_location(element.usage, element.usage_index & 0xff);
        // One bad element drops the whole type and leaves the name unregistered.
        if (!DATA_CHECK(element.type >= VET_FLOAT1 && element.type <= VET_COLOR) || !DATA_CHECK(location >= 0) ||
            !DATA_CHECK(element.stream >= 0 && element.stream < Vertex_layout::k_streams) ||
            !DATA_CHECK(element.offset >= 0))
            return;
        layout->elements.push_back(element);
        layout->locations.push_back(GLuint(location));
    }
    m_vertex_types.emplace(name, std::move(layout));
}

Vertex_type GL_Render_context::get_vertex_type(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_objects_mutex);
    auto iter = m_vertex_types.find(name);
    if (!DATA_CHECK(iter != m_vertex_types.end()))
        return nullptr;
    // The map keeps the layout; the caller does not own the returned pointer.
    return iter->second.get();
}

bool GL_Render_context::has_vertex_type(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_objects_mutex);
    return m_vertex_types.count(name) != 0;
}

void GL_Render_context::set_vertex_type(Vertex_type type)
{
    m_current_layout = type;
}

void GL_Render_context::set_stream_source(int stream, Vertex_buffer* buffer, int offset, int stride)
{
    if (!DATA_CHECK(stream >= 0 && stream < k_streams) || !DATA_CHECK(offset >= 0 && stride >= 0))
        return;
    // Only recorded here; the binding reaches GL at the next indexed draw.
    m_streams[stream] = Stream_source{static_cast<GL_Vertex_buffer*>(buffer), offset, stride};
}

void GL_Render_context::release_dynamic_buffer()
{
    if (m_dynamic_buffer)
    {
        // A buffer that is still mapped is unmapped before it is deleted.
        if (m_dynamic_locked)
        {
            m_state.bind_array_buffer(m_dynamic_buffer);
            glUnmapBuffer(GL_ARRAY_BUFFER);
        }
        delete_buffer(m_dynamic_buffer);
    }
    m_dynamic_buffer = 0;
    m_dynamic_capacity = 0;
    m_dynamic_offset = 0;
    m_dynamic_lock_start = 0;
    m_dynamic_locked = false;
}

// Locks follow one another through the buffer without waiting for the
// device (no overwrite); when the rest is too small the buffer is orphaned
// and filling starts again at 0 (discard). Each lock starts at a multiple of
// its stride, so that draws address it by a first vertex and the attribute
// pointers stay as they are.
void* GL_Render_context::lock_vertices(Vertex_type type, int stride, int count)
{
    // A second lock before unlock_vertices is refused.
    if (!DATA_CHECK(type != nullptr && stride > 0 && count > 0) || !DATA_CHECK(!m_dynamic_locked))
        return nullptr;
    const size_t bytes = size_t(stride) * size_t(count);
    // Whenever the current buffer is smaller than this lock, it is replaced by one sized for
    // exactly this lock.
    if (m_dynamic_capacity < bytes)
    {
        release_dynamic_buffer();
        glGenBuffers(1, &m_dynamic_buffer);
        m_state.bind_array_buffer(m_dynamic_buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_DRAW);
        m_dynamic_capacity = bytes;
    }
    m_state.bind_array_buffer(m_dynamic_buffer);
    // The start rounds up to the stride, e.g. offset 100 with stride 24 gives 120, so the lock
    // begins on a whole vertex.
    size_t start = (m_dynamic_offset + size_t(stride) - 1) / size_t(stride) * size_t(stride);
    GLbitfield access = GL_MAP_WRITE_BIT;
    // Example: with capacity 1000, start 960 and 96 bytes wanted, the lock does not fit and
    // filling restarts at 0.
    if (start > m_dynamic_capacity || m_dynamic_capacity - start < bytes)
    {
        // Respecifying the data orphans the old storage, so draws still reading it are unaffected.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_dynamic_capacity), nullptr, GL_STREAM_DRAW);
        start = 0;
    }
    else
        access |= GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT;
    void* data = glMapBufferRange(GL_ARRAY_BUFFER, GLintptr(start), GLsizeiptr(bytes), access);
    if (!data)
    {
        LOG_CRITICAL(k_module, "cannot map the dynamic vertex buffer (GL error 0x%x)", glGetError());
        return nullptr;
    }
    m_dynamic_lock_start = start;
    m_dynamic_offset = start + bytes;
    m_dynamic_layout = type;
    m_dynamic_stride = stride;
    m_dynamic_count = count;
    m_dynamic_locked = true;
    return data;
}

void GL_Render_context::unlock_vertices()
{
    if (!m_dynamic_locked)
        return;
    // Rebound because another buffer may have been bound to GL_ARRAY_BUFFER since the lock.
    m_state.bind_array_buffer(m_dynamic_buffer);
    glUnmapBuffer(GL_ARRAY_BUFFER);
    m_dynamic_locked = false;
}

void GL_Render_context::bind_vertex_layout(Vertex_layout* layout, bool dynamic)
{
    // A layout's vertex array is made on first use, with all its locations enabled once.
    if (!layout->vertex_array)
    {
        glGenVertexArrays(1, &layout->vertex_array);
        m_state.bind_vertex_array(layout->vertex_array);
        for (GLuint location : layout->locations)
            glEnableVertexAttribArray(location);
    }
    m_state.bind_vertex_array(layout->vertex_array);
    for (int stream = 0; stream < Vertex_layout::k_streams; ++stream)
    {
        Vertex_layout::Stream_binding wanted;
        if (dynamic)
        {
            if (stream == 0)
                wanted = Vertex_layout::Stream_binding{m_dynamic_buffer, 0, m_dynamic_stride};
        }
        else if (m_streams[stream].buffer)
            wanted = Vertex_layout::Stream_binding{m_streams[stream].buffer->buffer().get_name(),
                                                   m_streams[stream].offset, m_streams[stream].stride};
        Vertex_layout::Stream_binding& bound = layout->bound[stream];
        // Each layout remembers what each stream last bound, so an unchanged stream costs no GL
        // calls.
        if (wanted.buffer == bound.buffer && wanted.offset == bound.offset && wanted.stride == bound.stride)
            continue;
        bound = wanted;
        // A stream without a buffer is only remembered; its attribute pointers are left as they
        // were.
        if (!wanted.buffer)
            continue;
        m_state.bind_array_buffer(wanted.buffer);
        for (size_t i = 0; i < layout->elements.size(); ++i)
        {
            const Vertex_element& element = layout->elements[i];
            if (element.stream != stream)
                continue;
            const void* pointer = reinterpret_cast<const void*>(uintptr_t(wanted.offset + element.offset));
            // Colours are four normalized unsigned bytes in BGRA order. Float elements take their
            // component count from the type's distance to VET_FLOAT1, e.g. VET_FLOAT1 + 2 gives 3.
            if (element.type == VET_COLOR)
                glVertexAttribPointer(layout->locations[i], GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, wanted.stride, pointer);
            else
                glVertexAttribPointer(layout->locations[i], element.type - VET_FLOAT1 + 1, GL_FLOAT, GL_FALSE,
                                      wanted.stride, pointer);
        }
    }
}

void GL_Render_context::draw_dynamic(Draw_primitive_type type, int primitive_count)
{
    if (!valid_primitive(type) || !DATA_CHECK(m_dynamic_layout != nullptr && !m_dynamic_locked) ||
        primitive_count <= 0)
        return;
    bind_vertex_layout(m_dynamic_layout, true);
    const Primitive p = primitive(type, size_t(primitive_count));
    // The first vertex is exact because lock starts are multiples of the stride, e.g. start 120
    // with stride 24 draws from vertex 5.
    glDrawArrays(p.mode, GLint(m_dynamic_lock_start / size_t(m_dynamic_stride)), p.vertices);
}

void GL_Render_context::draw_dynamic_indexed(Index_buffer* indices, int start_index, Draw_primitive_type type,
                                             int primitive_count)
{
    if (!valid_primitive(type) || !DATA_CHECK(indices != nullptr && start_index >= 0) ||
        !DATA_CHECK(m_dynamic_layout != nullptr && !m_dynamic_locked) || primitive_count <= 0)
        return;
    bind_vertex_layout(m_dynamic_layout, true);
    const GLuint index_buffer = static_cast<GL_Index_buffer*>(indices)->buffer().get_name();
    // The element array binding belongs to the vertex array, so each layout records its own to
    // skip rebinding.
    if (m_dynamic_layout->index_buffer != index_buffer)
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_dynamic_layout->index_buffer = index_buffer);
    const Primitive p = primitive(type, size_t(primitive_count));
    // Indices are 16-bit, so the byte offset is twice start_index, and the base vertex shifts them
    // into the locked range.
    glDrawElementsBaseVertex(p.mode, p.vertices, GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(uintptr_t(start_index) * 2),
                             GLint(m_dynamic_lock_start / size_t(m_dynamic_stride)));
}

void GL_Render_context::draw_indexed(Index_buffer* indices, size_t start_index, size_t vertex_count,
                                     Draw_primitive_type type, size_t primitive_count)
{
    if (!valid_primitive(type) || !DATA_CHECK(indices != nullptr && m_current_layout != nullptr) ||
        primitive_count == 0)
        return;
    bind_vertex_layout(m_current_layout, false);
    const GLuint index_buffer = static_cast<GL_Index_buffer*>(indices)->buffer().get_name();
    if (m_current_layout->index_buffer != index_buffer)
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_current_layout->index_buffer = index_buffer);
    const Primitive p = primitive(type, primitive_count);
    // The range runs from 0 to vertex_count - 1; a count of 0 gives 0 as the upper end.
    glDrawRangeElements(p.mode, 0, GLuint(vertex_count ? vertex_count - 1 : 0), p.vertices, GL_UNSIGNED_SHORT,
                        reinterpret_cast<const void*>(uintptr_t(start_index) * 2));
}
