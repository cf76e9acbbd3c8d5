#pragma once

#include "device/display_mode.h"
#include "device/gpu_buffer.h"
#include "device/texture.h"
#include "effects/effect.h"
#include "events/event.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A window owned by a host program that the engine draws into instead of
// making its own: an SDL window, or a native window of the platform's window
// system (an X11 window id).
struct Host_window
{
    enum Kind
    {
        NONE = 0,
        SDL = 1,
        NATIVE = 2
    };

    Kind kind = NONE;
    uintptr_t handle = 0;

    static Host_window from_sdl(void* sdl_window) { return Host_window{SDL, reinterpret_cast<uintptr_t>(sdl_window)}; }
    static Host_window from_native(uintptr_t native_window) { return Host_window{NATIVE, native_window}; }
    explicit operator bool() const { return kind != NONE && handle != 0; }
};

// One element of a vertex layout: which stream, where in the vertex, what
// type (VET_*) and what it means (VEA_* with an index, e.g. texture
// coordinate 1).
struct Vertex_element
{
    int stream;
    int offset;
    int type;
    int usage;
    int usage_index;
};

// Opaque handle of a registered vertex layout.
class Vertex_layout;
using Vertex_type = Vertex_layout*;

// Draws a whole frame again for a screenshot: the render context binds its
// off-screen target and calls this; the frame's requests to bind the back
// buffer then reach that target.
class Frame_renderer
{
public:
    virtual ~Frame_renderer() = default;
    virtual void render_frame(bool with_texture_layers) = 0;
};

// The engine's one drawing device: the output window (its own or a host's),
// the translation of window-system events into engine events, render-target
// switching, a shared dynamic vertex buffer, vertex layouts, the effect
// registry, the texture cache, cursors, screenshots and recovery through
// context_reset. Used from the main thread; textures may also be created,
// locked and deleted by the load worker.
//
// Events dispatched (target: this context): "key_down", "key_up",
// "key_char", "button_down", "button_up", "mouse_move", "mouse_wheel",
// "mouse_enter", "mouse_leave" (input events, only while process_events is
// given true), "window_close", "app_activated", "app_deactivated", "paint",
// "context_reset".
class Render_context : public Event_target
{
public:
    enum Create_texture_flags
    {
        CTF_RENDER_TARGET = 1,
        CTF_NULL_ON_FAILURE = 2,
        CTF_SCRATCH = 4,        // textures from resources: CPU-only, for reading
        CTF_AUTOGEN_MIPMAP = 4, // textures made with a size: mip-maps follow level 0
        CTF_DYNAMIC = 8         // textures made with a size: level 0 kept in memory (see Texture)
    };

    enum Create_depth_buffer_format
    {
        CDB_16BIT = 1,
        CDB_32BIT = 2,
        CDB_24BIT_8BITSTENCIL = 4
    };

    enum Vertex_element_type
    {
        VET_FLOAT1 = 0,
        VET_FLOAT2 = 1,
        VET_FLOAT3 = 2,
        VET_FLOAT4 = 3,
        VET_COLOR = 4 // 4 bytes B, G, R, A, read as normalised floats
    };

    enum Vertex_element_usage
    {
        VEA_POSITION = 0,
        VEA_NORMAL = 1,
        VEA_TEXCOORD = 2,
        VEA_COLOR = 3
    };

    enum Draw_primitive_type
    {
        DPT_POINTLIST = 1,
        DPT_LINELIST = 2,
        DPT_LINESTRIP = 3,
        DPT_TRIANGLELIST = 4,
        DPT_TRIANGLESTRIP = 5,
        DPT_TRIANGLEFAN = 6
    };

    // A new context, not yet initialised: 1024 x 768, full-screen, visible,
    // titled "render context window". The caller owns it.
    static std::unique_ptr<Render_context> create_render_context();
    ~Render_context() override;

    // Every context made in this process gets its own serial number, so
    // that a holder of a pointer can tell whether that context still exists
    // (another one may have been made at the same address since).
    uint64_t get_serial() const { return m_serial; }
    static bool is_live(const Render_context* context, uint64_t serial);

    // Window and device. The setters need no host window; size and
    // full-screen take effect at init or at the next context_reset, the
    // title at window creation.
    virtual void init() = 0;
    virtual bool screenshot(const std::string& name, int width, int height, int thumbnail_width,
                            int thumbnail_height, bool with_texture_layers) = 0;
    virtual void set_resolution(int width, int height) = 0;
    // The largest full-screen mode of the display the window opens on,
    // {0, 0} when the window system names none. May be asked before init.
    virtual Display_size get_largest_display_mode() = 0;
    virtual int get_width() = 0;
    virtual int get_height() = 0;
    virtual void set_fullscreen(bool fullscreen) = 0;
    virtual void set_visible(bool visible) = 0;
    virtual void set_window_title(const std::string& title) = 0;
    // Adopts a host window; with a device already made, takes the window's
    // size and resets the context.
    virtual void set_window(Host_window window) = 0;
    // The SDL_Window* drawn into (the host's or the own one), or null.
    virtual void* get_window() = 0;
    // Turns the queued window-system events into engine events; input events
    // are dispatched only with `dispatch_input`.
    virtual void process_events(bool dispatch_input = true) = 0;
    // The SDL_GLContext.
    virtual void* get_device() = 0;

    // Render targets. Null means the back buffer (or, during a screenshot,
    // the screenshot's target).
    virtual void set_render_target(Texture* texture) = 0;
    virtual Texture* get_render_target() = 0;
    virtual void clear_render_target(unsigned argb) = 0;
    virtual void set_depth_buffer(Depth_buffer* depth_buffer) = 0;
    // The depth buffer attached by set_depth_buffer; null for none.
    virtual Depth_buffer* get_depth_buffer() = 0;
    virtual void clear_depth_buffer(float z) = 0;
    // Limits drawing, clears and copies into the current target to a
    // rectangle of it (pixels from its top-left corner) until clear_scissor.
    // Other targets bound meanwhile are not limited; binding this one again
    // limits it again.
    virtual void set_scissor(int x, int y, int width, int height) = 0;
    virtual void clear_scissor() = 0;
    // Copies a rectangle of a texture render target into the same place of
    // the current target, a texture render target of the same size.
    virtual void copy_to_render_target(Texture* source, int x, int y, int width, int height) = 0;
    virtual void begin_render() = 0;
    // Presents the back buffer, unless a texture is bound as render target
    // or a screenshot is being drawn.
    virtual void end_render() = 0;

    // Device objects; the caller owns what it gets.
    virtual Texture* create_texture(int width, int height, Texture_format format, int flags) = 0;
    // A DDS resource through the texture cache; flags 0 or CTF_SCRATCH.
    // Null (logged) when the resource is missing or not a readable DDS file.
    virtual Texture* create_texture(const std::string& resource_name, int flags) = 0;
    virtual Depth_buffer* create_depth_buffer(int format, Texture* render_target) = 0;
    virtual Vertex_buffer* create_vertex_buffer(size_t bytes) = 0;
    virtual Index_buffer* create_index_buffer(size_t bytes) = 0;

    // Effect registry. The context owns its effects.
    virtual Effect* register_effect(const std::string& name, const std::string& file) = 0;
    virtual Effect* get_effect(const std::string& name) = 0;
    virtual void link_effect(const std::string& name, const std::string& target) = 0;
    virtual std::string get_link_effect(const std::string& name) = 0;

    // Vertex layouts and drawing.
    virtual void register_vertex_type(const std::string& name, const Vertex_element* elements, int count) = 0;
    virtual Vertex_type get_vertex_type(const std::string& name) = 0;
    virtual bool has_vertex_type(const std::string& name) = 0;
    // Room for `count` vertices of `stride` bytes in the shared dynamic
    // vertex buffer, valid until unlock_vertices.
    virtual void* lock_vertices(Vertex_type type, int stride, int count) = 0;
    virtual void unlock_vertices() = 0;
    virtual void draw_dynamic(Draw_primitive_type type, int primitive_count) = 0;
    virtual void draw_dynamic_indexed(Index_buffer* indices, int start_index, Draw_primitive_type type,
                                      int primitive_count) = 0;
    virtual void set_stream_source(int stream, Vertex_buffer* buffer, int offset, int stride) = 0;
    virtual void set_vertex_type(Vertex_type type) = 0;
    virtual void draw_indexed(Index_buffer* indices, size_t start_index, size_t vertex_count,
                              Draw_primitive_type type, size_t primitive_count) = 0;

    // Cursors: an image resource (PNG), hot spot from "<name>.hotspot" ("x y")
    // or the image centre.
    virtual void set_cursor(const std::string& resource_name) = 0;
    virtual void show_cursor(bool show) = 0;
    // Releases what the device holds for render targets, depth buffers, the
    // dynamic vertex buffer and compiled effects, applies size and
    // full-screen, compiles the effects again and dispatches "context_reset".
    virtual void context_reset() = 0;
    // The pointer in window coordinates; (-10000, -10000) outside the window.
    virtual void get_mouse_position(int& x, int& y) = 0;

    // Who draws the frame again for screenshots (the game's renderer); not owned.
    virtual void set_frame_renderer(Frame_renderer* renderer) = 0;

protected:
    Render_context();

private:
    uint64_t m_serial;
};
