#pragma once

#include "device/render_context.h"

#include "device/gl/gl_state_cache.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class GL_Depth_buffer;
class GL_Effect;
class GL_Texture;
class GL_Vertex_buffer;
class GL_Index_buffer;
class GL_static_buffer;
class GL_effect_pool;
struct GL_texture_storage;

// The render context on SDL2 and OpenGL 3.3 core. Its work is split by
// concern over several sources: window (gl_window.cpp), events
// (gl_events.cpp), targets and presentation (gl_targets.cpp), drawing
// (gl_drawing.cpp), device objects (gl_device_objects.cpp), effects
// (gl_effect_registry.cpp), cursors (gl_cursors.cpp) and screenshots
// (gl_screenshot.cpp).
class GL_Render_context : public Render_context
{
public:
    GL_Render_context();
    ~GL_Render_context() override;

    void init() override;
    bool screenshot(const std::string& name, int width, int height, int thumbnail_width, int thumbnail_height,
                    bool with_texture_layers) override;
    void set_resolution(int width, int height) override;
    int get_width() override { return m_width; }
    int get_height() override { return m_height; }
    void set_fullscreen(bool fullscreen) override;
    void set_visible(bool visible) override;
    void set_window_title(const std::string& title) override;
    void set_window(Host_window window) override;
    void* get_window() override;
    void process_events(bool dispatch_input = true) override;
    void* get_device() override { return m_gl_context; }

    void set_render_target(Texture* texture) override;
    Texture* get_render_target() override;
    void clear_render_target(unsigned argb) override;
    void set_depth_buffer(Depth_buffer* depth_buffer) override;
    Depth_buffer* get_depth_buffer() override;
    void clear_depth_buffer(float z) override;
    void set_scissor(int x, int y, int width, int height) override;
    void clear_scissor() override;
    void copy_to_render_target(Texture* source, int x, int y, int width, int height) override;
    void begin_render() override;
    void end_render() override;

    Texture* create_texture(int width, int height, Texture_format format, int flags) override;
    Texture* create_texture(const std::string& resource_name, int flags) override;
    Depth_buffer* create_depth_buffer(int format, Texture* render_target) override;
    Vertex_buffer* create_vertex_buffer(size_t bytes) override;
    Index_buffer* create_index_buffer(size_t bytes) override;

    Effect* register_effect(const std::string& name, const std::string& file) override;
    Effect* get_effect(const std::string& name) override;
    void link_effect(const std::string& name, const std::string& target) override;
    std::string get_link_effect(const std::string& name) override;

    void register_vertex_type(const std::string& name, const Vertex_element* elements, int count) override;
    Vertex_type get_vertex_type(const std::string& name) override;
    bool has_vertex_type(const std::string& name) override;
    void* lock_vertices(Vertex_type type, int stride, int count) override;
    void unlock_vertices() override;
    void draw_dynamic(Draw_primitive_type type, int primitive_count) override;
    void draw_dynamic_indexed(Index_buffer* indices, int start_index, Draw_primitive_type type,
                              int primitive_count) override;
    void set_stream_source(int stream, Vertex_buffer* buffer, int offset, int stride) override;
    void set_vertex_type(Vertex_type type) override;
    void draw_indexed(Index_buffer* indices, size_t start_index, size_t vertex_count, Draw_primitive_type type,
                      size_t primitive_count) override;

    void set_cursor(const std::string& resource_name) override;
    void show_cursor(bool show) override;
    void context_reset() override;
    void get_mouse_position(int& x, int& y) override;
    void set_frame_renderer(Frame_renderer* renderer) override { m_frame_renderer = renderer; }

    // For the objects this context makes.
    bool is_device_thread() const { return m_gl_context && std::this_thread::get_id() == m_device_thread; }
    GL_state_cache& state() { return m_state; }
    GL_effect_pool& effect_pool() { return *m_effect_pool; }
    bool has_s3tc() const { return m_has_s3tc; }
    // -1 while a texture is the colour target (its rows are stored top row
    // first), 1 otherwise.
    float get_target_flip() const { return m_target_flip; }
    // Deletes a GL object now on the device thread, or queues it for the
    // device thread when called from another one.
    void release_texture_name(GLuint name);
    void release_buffer_name(GLuint name);
    void on_texture_destroyed(GL_Texture* texture);
    void on_depth_buffer_destroyed(GL_Depth_buffer* depth_buffer);
    void on_vertex_buffer_destroyed(GL_Vertex_buffer* buffer);
    void on_static_buffer_created(GL_static_buffer* buffer);
    void on_static_buffer_destroyed(GL_static_buffer* buffer);
    // A fresh stamp for a changed effect parameter value.
    uint64_t next_generation() { return ++m_generation; }

private:
    // gl_window.cpp
    void create_window();
    void adopt_host_window();
    void choose_fullscreen_mode();
    void apply_window_mode();
    void load_window_icon();
    int local_user_id() const;

    // gl_render_context.cpp
    void create_device();
    [[noreturn]] void fail_unsupported_hardware(const std::string& detail);
    void run_deferred_work();
    void delete_buffer(GLuint buffer);

    // gl_events.cpp
    void handle_event(const SDL_Event& event);
    void handle_window_event(const SDL_WindowEvent& event);
    void handle_key(const SDL_KeyboardEvent& event);
    void handle_text(const SDL_TextInputEvent& event);
    void handle_mouse_motion(const SDL_MouseMotionEvent& event);
    void handle_mouse_button(const SDL_MouseButtonEvent& event);
    void handle_mouse_wheel(const SDL_MouseWheelEvent& event);
    void dispatch_simple(const char* type);
    bool is_own_window_event(uint32_t window_id) const;
    void read_modifier_state();

    // gl_targets.cpp
    void bind_targets();
    void release_target_objects();

    // gl_drawing.cpp
    void release_dynamic_buffer();
    void bind_vertex_layout(Vertex_layout* layout, bool dynamic);

    // gl_cursors.cpp
    void destroy_cursors();

    // Window.
    SDL_Window* m_window = nullptr;         // the own window
    SDL_Window* m_foreign_window = nullptr; // an adopted host window
    bool m_foreign_window_set = false;
    Host_window m_host_window;
    int m_width = 1024;
    int m_height = 768;
    bool m_fullscreen = true;
    bool m_visible = true;
    std::string m_window_title = "render context window";
    SDL_DisplayMode m_display_mode{};
    bool m_video_initialised = false;

    // Device.
    SDL_GLContext m_gl_context = nullptr;
    std::thread::id m_device_thread;
    bool m_has_s3tc = false;
    GL_state_cache m_state;
    std::unique_ptr<GL_effect_pool> m_effect_pool;
    uint64_t m_generation = 1;

    // Input state.
    bool m_alt = false;
    bool m_ctrl = false;
    bool m_shift = false;
    bool m_dispatch_input = true;
    bool m_active = false;
    bool m_mouse_inside = false;
    bool m_reclip_pending = false;
    bool m_double_click[3] = {false, false, false};

    // Targets.
    GL_Texture* m_colour_target = nullptr;   // null: the back buffer
    GL_Depth_buffer* m_depth_target = nullptr; // null: the back buffer's own
    GLuint m_target_framebuffer = 0;
    GLuint m_copy_framebuffer = 0; // reads the source of copy_to_render_target
    // The scissor rectangle and the target it limits (null: the back
    // buffer), while set.
    struct Scissor
    {
        bool set = false;
        bool enabled = false;
        GL_Texture* target = nullptr;
        int x = 0, y = 0, width = 0, height = 0;
    };
    Scissor m_scissor;
    void apply_scissor();
    float m_target_flip = 1.0f;
    bool m_warned_back_buffer_depth = false;
    struct Screenshot_target
    {
        GLuint colour = 0;
        GLuint depth = 0;
        int width = 0;
        int height = 0;
    };
    Screenshot_target m_screenshot;
    bool m_taking_screenshot = false;
    Frame_renderer* m_frame_renderer = nullptr;
    // Fences after the last two presented frames: presenting waits for the
    // older one, so that no more than two frames are queued ahead of the
    // device even where nothing paces presenting (Mesa without a display
    // would queue thousands).
    GLsync m_frame_fences[2] = {nullptr, nullptr};
    int m_next_frame_fence = 0;

    // Dynamic vertex buffer.
    GLuint m_dynamic_buffer = 0;
    size_t m_dynamic_capacity = 0;
    size_t m_dynamic_offset = 0;
    size_t m_dynamic_lock_start = 0;
    Vertex_layout* m_dynamic_layout = nullptr;
    int m_dynamic_stride = 0;
    int m_dynamic_count = 0;
    bool m_dynamic_locked = false;

    // Static streams and the layout set for draw_indexed.
    struct Stream_source
    {
        GL_Vertex_buffer* buffer = nullptr;
        int offset = 0;
        int stride = 0;
    };
    static const int k_streams = 4;
    Stream_source m_streams[k_streams];
    Vertex_layout* m_current_layout = nullptr;
    std::map<std::string, std::unique_ptr<Vertex_layout>> m_vertex_types;

    // Device objects. The texture cache and the created-textures list are
    // shared with the load worker and guarded by m_objects_mutex, as are the
    // names released from other threads.
    std::mutex m_objects_mutex;
    std::unordered_multimap<std::string, GL_Texture*> m_texture_cache;
    std::vector<GL_Texture*> m_created_textures;
    std::vector<GL_Depth_buffer*> m_depth_buffers;
    // Vertex and index data; detached when the context goes, so that owners
    // outliving it never reach it through them.
    std::vector<GL_static_buffer*> m_static_buffers;
    std::vector<GLuint> m_released_textures;
    std::vector<GLuint> m_released_buffers;
    std::atomic<bool> m_has_released_names{false};

    // Effects, first match wins on lookup.
    std::vector<std::unique_ptr<GL_Effect>> m_effects;

    // Cursors.
    std::map<std::string, SDL_Cursor*> m_cursors;
    SDL_Cursor* m_current_cursor = nullptr;
    int m_cursor_display_count = 0;
};
