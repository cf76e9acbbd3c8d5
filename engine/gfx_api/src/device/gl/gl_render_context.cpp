// The interpreter's header goes first, as it asks.
#include <Python.h>

#include "device/gl/gl_render_context.h"

#include "device/gl/gl_gpu_buffers.h"
#include "device/gl/gl_key_map.h"
#include "device/gl/gl_texture.h"
#include "device/gl/gl_vertex_layout.h"
#include "effects/gl/gl_effect.h"

#include "core/assertion.h"
#include "core/log.h"
#include "core/string_utils.h"
#include "events/key_event.h"
#include "script/python_embedder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

const char* const k_module = "GL_Render_context";

// The texts shown when the device lacks what the engine needs: from the
// game's text database when its interpreter runs and has loaded one, else
// the plain ids.
std::string localised(const char* id)
{
    // Without a running interpreter, the id itself is the text.
    if (!Python_embedder::is_initialized())
        return id;
    const PyGILState_STATE state = PyGILState_Ensure();
    // Only a Py_True result counts as a loaded database; a failed evaluation (null) counts as
    // none, which Py_XDECREF tolerates.
    PyObject* loaded = Python_embedder::run_expression("'text_database' in globals()");
    const bool has_database = loaded == Py_True;
    Py_XDECREF(loaded);
    PyGILState_Release(state);
    const std::string text = has_database ? Python_embedder::get_text(id) : std::string();
    // A missing or empty text also falls back to the id.
    return text.empty() ? id : text;
}

} // namespace

std::unique_ptr<Render_context> Render_context::create_render_context()
{
    return std::make_unique<GL_Render_context>();
}

GL_Render_context::GL_Render_context() = default;

GL_Render_context::~GL_Render_context()
{
    if (m_gl_context)
    {
        // The context is made current so that the deletions below act on it.
        SDL_GL_MakeCurrent(m_foreign_window ? m_foreign_window : m_window, m_gl_context);
        m_effects.clear();
        {
            std::lock_guard<std::mutex> lock(m_objects_mutex);
            // Every texture, depth buffer and static buffer is detached under the lock. Their
            // later destructors then skip the context, and their GL names are deleted here while
            // the context still exists.
            auto detach = [this](GL_Texture* texture) {
                texture->detach_from_context();
                GL_texture_storage& storage = *texture->get_storage();
                if (storage.context && storage.name)
                    m_state.delete_texture(storage.name);
                storage.name = 0;
                storage.context = nullptr;
            };
            for (auto& entry : m_texture_cache)
                detach(entry.second);
            for (GL_Texture* texture : m_created_textures)
                detach(texture);
            for (GL_Depth_buffer* depth_buffer : m_depth_buffers)
            {
                depth_buffer->release_device_copy();
                depth_buffer->detach_from_context();
            }
            for (GL_static_buffer* buffer : m_static_buffers)
                buffer->detach_from_context();
            m_texture_cache.clear();
            m_created_textures.clear();
            m_depth_buffers.clear();
            m_static_buffers.clear();
        }
        // Deletes names that other threads queued before the detaching.
        run_deferred_work();
        for (auto& entry : m_vertex_types)
            if (entry.second->vertex_array)
                m_state.delete_vertex_array(entry.second->vertex_array);
        release_dynamic_buffer();
        release_target_objects();
        m_effect_pool.reset();
        for (GLsync& fence : m_frame_fences)
            if (fence)
                glDeleteSync(fence);
        // The context itself goes last, after every object created in it.
        SDL_GL_DeleteContext(m_gl_context);
        m_gl_context = nullptr;
    }
    destroy_cursors();
    // Undoes the lookup that create_device installed.
    Key_event::set_key_name_lookup(nullptr);
    // An adopted window is destroyed only when the host window is of the NATIVE kind.
    if (m_foreign_window && m_host_window.kind == Host_window::NATIVE)
        SDL_DestroyWindow(m_foreign_window);
    if (m_window)
        SDL_DestroyWindow(m_window);
    // The video subsystem is shut down only if init started it.
    if (m_video_initialised)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void GL_Render_context::init()
{
    // Video is initialised at most once, so a repeated init reuses it.
    if (!m_video_initialised)
    {
        // Without a display, SDL would warn and fall back by itself; choose
        // the off-screen driver explicitly.
        if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        {
            // Chosen only when neither SDL_VIDEODRIVER, DISPLAY nor WAYLAND_DISPLAY is set.
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
            LOG_INFO(k_module, "no display: drawing off-screen");
        }
        // The engine asks itself on "window_close" whether to end; SDL must
        // not add a quit of its own when the window closes.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            fail_unsupported_hardware(SDL_GetError());
        m_video_initialised = true;
    }
    // Resets all GL attributes first, so settings from an earlier init do not carry over.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // The back buffer has no depth buffer of its own: depth and stencil
    // need a texture target with a depth buffer (or a screenshot's target).
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    // Any draw that needs depth or stencil must therefore bind a depth buffer explicitly.
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

    // The window must exist before create_device makes the GL context on it.
    if (m_foreign_window_set)
        adopt_host_window();
    else
        create_window();
    create_device();
}

void GL_Render_context::create_device()
{
    SDL_Window* window = m_foreign_window ? m_foreign_window : m_window;
    m_gl_context = SDL_GL_CreateContext(window);
    if (!m_gl_context)
        fail_unsupported_hardware(SDL_GetError());
    // epoxy reports the version times ten, so 3.3 is 33. A 3.2 context fails with "OpenGL 3.2".
    if (epoxy_gl_version() < 33)
        fail_unsupported_hardware(str_format("OpenGL %d.%d", epoxy_gl_version() / 10, epoxy_gl_version() % 10));
    // The thread that created the context becomes the device thread, which the deferred-deletion
    // paths check.
    m_device_thread = std::this_thread::get_id();
    LOG_INFO(k_module, "GL_RENDERER: %s", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    LOG_INFO(k_module, "GL_VERSION: %s", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    // Frames are presented at once, without waiting for the display.
    SDL_GL_SetSwapInterval(0);
    m_has_s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    if (!m_has_s3tc)
        LOG_INFO(k_module, "no S3TC texture compression: DXT textures are expanded on load");
    m_state.reset();
    m_effect_pool = std::make_unique<GL_effect_pool>();
    // The one framebuffer object for texture targets must exist before bind_targets.
    glGenFramebuffers(1, &m_target_framebuffer);
    bind_targets();
    // Effects that do not yet have a compiled program are compiled now; links and effects already
    // compiled are skipped.
    for (const std::unique_ptr<GL_Effect>& effect : m_effects)
        if (!effect->is_link() && !effect->get_compiled())
            effect->set_compiled(GL_compiled_effect::compile(*this, effect->get_file()));
    Key_event::set_key_name_lookup(&key_name_from_key_data);
}

void GL_Render_context::fail_unsupported_hardware(const std::string& detail)
{
    // Never returns. It shows localised texts, falls back to stderr when the dialog fails (nonzero
    // result), closes the log and exits with status 1.
    const std::string message = localised("TXT_SYSTEM_GRAPHIC_FEATURES_NOT_SUPPORTED");
    const std::string caption = localised("TXT_SYSTEM_UNSUPPORTED_GRAPHIC_HARDWARE");
    LOG_CRITICAL(k_module, "OpenGL 3.3 core profile unavailable: %s", detail.c_str());
    LOG_CRITICAL(k_module, "vs 1.1 or ps 1.1 not supported");
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), message.c_str(), nullptr) != 0)
        std::fprintf(stderr, "%s\n%s\n", caption.c_str(), message.c_str());
    Log::close();
    std::exit(1);
}

void GL_Render_context::release_texture_name(GLuint name)
{
    // On the device thread the texture is deleted at once; on other threads its name is queued
    // under the lock for run_deferred_work.
    if (is_device_thread())
    {
        m_state.delete_texture(name);
        return;
    }
    std::lock_guard<std::mutex> lock(m_objects_mutex);
    m_released_textures.push_back(name);
    m_has_released_names = true;
}

void GL_Render_context::release_buffer_name(GLuint name)
{
    {
        // Buffer names are always queued, even on the device thread, and flushed right away there,
        // so every buffer deletion goes through delete_buffer.
        std::lock_guard<std::mutex> lock(m_objects_mutex);
        m_released_buffers.push_back(name);
        m_has_released_names = true;
    }
    if (is_device_thread())
        run_deferred_work();
}

void GL_Render_context::run_deferred_work()
{
    // Called twice a frame; mostly there is nothing to do.
    if (!m_has_released_names)
        return;
    // The flag is checked without the lock as a cheap early exit. The lists are swapped out under
    // the lock and deleted outside it, so other threads can queue new names meanwhile.
    std::vector<GLuint> textures, buffers;
    {
        std::lock_guard<std::mutex> lock(m_objects_mutex);
        m_has_released_names = false;
        textures.swap(m_released_textures);
        buffers.swap(m_released_buffers);
    }
    for (GLuint name : textures)
        m_state.delete_texture(name);
    for (GLuint buffer : buffers)
        delete_buffer(buffer);
}

void GL_Render_context::delete_buffer(GLuint buffer)
{
    // A layout still pointing at the old buffer must set its pointers again
    // even if GL hands the name out anew.
    for (auto& entry : m_vertex_types)
    {
        // A binding or index buffer that refers to the deleted name is cleared.
        for (Vertex_layout::Stream_binding& binding : entry.second->bound)
            if (binding.buffer == buffer)
                binding = Vertex_layout::Stream_binding();
        if (entry.second->index_buffer == buffer)
            entry.second->index_buffer = 0;
    }
    m_state.delete_buffer(buffer);
}

void GL_Render_context::on_texture_destroyed(GL_Texture* texture)
{
    {
        std::lock_guard<std::mutex> lock(m_objects_mutex);
        // Named textures sit in a multimap that may hold several textures of the same name, so the
        // exact pointer is searched for. Unnamed ones are in the created list. Either way, the
        // texture must have been registered.
        if (!texture->get_name().empty())
        {
            bool found = false;
            auto range = m_texture_cache.equal_range(texture->get_name());
            for (auto it = range.first; it != range.second; ++it)
                if (it->second == texture)
                {
                    m_texture_cache.erase(it);
                    found = true;
                    break;
                }
            ENGINE_ASSERT(found);
        }
        else
        {
            auto it = std::find(m_created_textures.begin(), m_created_textures.end(), texture);
            ENGINE_ASSERT(it != m_created_textures.end());
            m_created_textures.erase(it);
        }
    }
    // A texture that was the scissor's or the colour target's is dropped from them. The targets
    // are rebound only when GL can be called from this thread.
    if (m_scissor.set && m_scissor.target == texture)
        m_scissor.set = false;
    if (m_colour_target == texture)
    {
        m_colour_target = nullptr;
        if (is_device_thread())
            bind_targets();
    }
}

void GL_Render_context::on_depth_buffer_destroyed(GL_Depth_buffer* depth_buffer)
{
    {
        std::lock_guard<std::mutex> lock(m_objects_mutex);
        auto it = std::find(m_depth_buffers.begin(), m_depth_buffers.end(), depth_buffer);
        ENGINE_ASSERT(it != m_depth_buffers.end());
        m_depth_buffers.erase(it);
    }
    // Same rule as for textures: the target is cleared and rebound only on the device thread.
    if (m_depth_target == depth_buffer)
    {
        m_depth_target = nullptr;
        if (is_device_thread())
            bind_targets();
    }
}

void GL_Render_context::on_vertex_buffer_destroyed(GL_Vertex_buffer* buffer)
{
    // Stream slots still holding the destroyed vertex buffer are emptied.
    for (Stream_source& stream : m_streams)
        if (stream.buffer == buffer)
            stream = Stream_source();
}

void GL_Render_context::on_static_buffer_created(GL_static_buffer* buffer)
{
    std::lock_guard<std::mutex> lock(m_objects_mutex);
    m_static_buffers.push_back(buffer);
}

void GL_Render_context::on_static_buffer_destroyed(GL_static_buffer* buffer)
{
    std::lock_guard<std::mutex> lock(m_objects_mutex);
    const auto found = std::find(m_static_buffers.begin(), m_static_buffers.end(), buffer);
    // A buffer that is not in the list is ignored, with no assertion.
    if (found != m_static_buffers.end())
        m_static_buffers.erase(found);
}

void GL_Render_context::context_reset()
{
    // Runs after a drawable resize. It saves the compiled effects, drops render-target textures,
    // depth buffers and the dynamic buffer along with the current targets, reapplies the window
    // mode and rebinds. It then recompiles the effects and announces the reset so owners can
    // rebuild their targets.
    if (!m_gl_context)
        return;
    // Compiled effects go first; an entry's own one lends its parameter
    // values to its successor.
    std::vector<std::shared_ptr<GL_compiled_effect>> earlier(m_effects.size());
    for (size_t i = 0; i < m_effects.size(); ++i)
    {
        GL_Effect& effect = *m_effects[i];
        // A kept-aside program takes precedence over the current one as the source of values.
        earlier[i] = effect.kept_aside() ? effect.kept_aside() : effect.get_compiled();
        effect.set_compiled(nullptr);
        effect.kept_aside().reset();
    }
    {
        std::lock_guard<std::mutex> lock(m_objects_mutex);
        // Only render-target textures lose their GL copy; other textures keep theirs.
        for (GL_Texture* texture : m_created_textures)
            if (texture->get_storage()->render_target)
                texture->get_storage()->release_device_copy();
        for (GL_Depth_buffer* depth_buffer : m_depth_buffers)
            depth_buffer->release_device_copy();
    }
    release_dynamic_buffer();
    m_colour_target = nullptr;
    m_depth_target = nullptr;
    apply_window_mode();
    bind_targets();

    for (size_t i = 0; i < m_effects.size(); ++i)
    {
        GL_Effect& effect = *m_effects[i];
        if (effect.is_link())
            continue;
        std::shared_ptr<GL_compiled_effect> compiled = GL_compiled_effect::compile(*this, effect.get_file());
        // Values carry over only when the new compile succeeded and a predecessor existed. A
        // failed compile leaves the effect with a null program.
        if (compiled && earlier[i] && !effect.is_link())
            compiled->adopt_values(*earlier[i]);
        effect.set_compiled(std::move(compiled));
    }
    earlier.clear();

    // Dispatched last, so listeners see the recompiled effects and the rebound targets.
    Event event("context_reset", this);
    dispatch_event(event);
}
