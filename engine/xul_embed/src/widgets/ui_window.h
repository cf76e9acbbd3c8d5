#pragma once

#include "widgets/widget_event.h"

#include <memory>
#include <string>

class Event_target;
class Texture_layer;
class Widget_client;
class Window_surface;

// One window of the user interface: a top-level window, a popup, or a
// child window inside another (an <iframe>). A top-level window or popup
// owns a texture layer drawn over the scene, appended to the game hub's
// layers; a child window paints into its top-level window's texture at its
// offset. Bounds of top-level windows and popups are in game-window pixels,
// those of child windows relative to their parent.
//
// Windows are reference counted. Creation registers the window with the
// window manager; `destroy` (closing) tells its client, removes its layer,
// unregisters it and drops its children at once, and the object stays, inert,
// until its last reference goes. Painting happens on idle through the
// window manager: only invalid areas are cleared and drawn, and only the
// rows they cover reach the texture on the device. Main thread only.
class Ui_window
{
public:
    enum Type
    {
        TOP_LEVEL = 0,
        POPUP = 2,
        CHILD = 3
    };

    static constexpr int k_max_extent = 2048;

    // A window of type child with no size, registered with the window
    // manager. It starts with one reference, which it holds on itself while
    // open: `destroy` drops it. Whoever keeps the window beyond that adds
    // its own.
    Ui_window();

    Ui_window(const Ui_window&) = delete;
    Ui_window& operator=(const Ui_window&) = delete;

    void add_ref() { ++m_references; }
    // Deletes the window with its last reference.
    void release();
    int get_reference_count() const { return m_references; }

    // Sets the window up: a child joins `parent`; a width or height below 16
    // becomes 500 or 400, sides above 2048 become 2048; a top-level window or
    // popup gets its layer. The window owns its client (which may be null)
    // and tells it WIDGET_CREATE.
    void create(Ui_window* parent, int x, int y, int width, int height, std::unique_ptr<Widget_client> client,
                Type type);
    // Closing: the client hears WIDGET_DESTROY, then the window leaves the
    // screen, its parent and the window manager, and releases its children.
    void destroy();
    bool is_destroyed() const { return m_destroyed; }

    Ui_window* get_parent() const { return m_parent; }
    void add_child(Ui_window* child);
    void remove_child(Ui_window* child);
    Ui_window* get_first_child() const { return m_first_child; }
    Ui_window* get_last_child() const { return m_last_child; }
    Ui_window* get_next_sibling() const { return m_next_sibling; }
    Ui_window* get_prev_sibling() const { return m_prev_sibling; }

    void show(bool visible);
    bool is_visible() const { return m_visible; }
    // Moves the window (and its layer); WIDGET_MOVE when the place changed.
    void move(int x, int y);
    // Clamps the sides to 0..2048, updates the layer, tells the client
    // WIDGET_SIZE and invalidates the whole window.
    void resize(int width, int height, bool repaint);
    void resize(int x, int y, int width, int height, bool repaint);
    int get_x() const { return m_left; }
    int get_y() const { return m_top; }
    int get_width() const { return m_right - m_left; }
    int get_height() const { return m_bottom - m_top; }
    void set_z_index(int z_index) { m_z_index = z_index; }
    int get_z_index() const { return m_z_index; }
    // Makes this the focused window unless the focused one is modal; sends
    // no focus messages.
    void set_focus();
    void set_background_colour(uint32_t argb) { m_background = argb; }
    uint32_t get_background_colour() const { return m_background; }
    Type get_window_type() const { return m_type; }
    // Set on this window and all its children.
    void set_translucency(bool translucent);
    bool get_translucency() const { return m_translucent; }
    void set_title(const std::string& title) { m_title = title; }
    const std::string& get_title() const { return m_title; }

    // Marks the area (window coordinates) to be painted; paints at once
    // when `synchronous`.
    void invalidate(int x, int y, int width, int height, bool synchronous);
    void invalidate(bool synchronous);
    bool is_dirty() const { return m_dirty; }
    // The window's position on the game window (its own position plus its
    // ancestors').
    void widget_to_screen(int& x, int& y) const;

    // Passes an event to the client (and the extra listener, when the
    // client took it), holding a reference meanwhile.
    Widget_status dispatch_event(Widget_event& event);
    // A second listener beside the client; only one.
    bool add_event_listener(Widget_client* listener);
    // Popups: roll-up events of the window manager (see Window_manager).
    void capture_rollup_events(Rollup_listener* listener, bool capture, bool consume);

    // The surface the window tree draws into: the top-level window's.
    Window_surface* get_surface();
    // Paints what is invalid in the whole tree of this window's top-level
    // window (see the file comment); nothing while hidden or clean.
    void paint();

    Texture_layer* get_texture_layer() const { return m_texture_layer; }
    Widget_client* get_client() const { return m_client.get(); }

    // The window manager's state on the window.
    bool m_modal = false;
    bool m_event_transparent = false;
    Event_target* get_modal_event_target() const { return m_modal_event_target.get(); }
    void set_modal_event_target(std::unique_ptr<Event_target> target);

private:
    ~Ui_window();
    void update_texture(int width, int height);
    void remove_texture_layer();
    void tear_down();
    void unlink_children();
    void paint_tree(cairo_region_t* scratch, int ox, int oy);

    int m_references = 1;
    Ui_window* m_parent = nullptr;
    Ui_window* m_first_child = nullptr;
    Ui_window* m_last_child = nullptr;
    Ui_window* m_next_sibling = nullptr;
    Ui_window* m_prev_sibling = nullptr;

    std::unique_ptr<Widget_client> m_client;
    Widget_client* m_listener = nullptr;
    int m_left = 0;
    int m_top = 0;
    int m_right = 0;
    int m_bottom = 0;
    bool m_visible = false;
    uint32_t m_background = 0;
    std::string m_title;
    Texture_layer* m_texture_layer = nullptr;
    bool m_clear_texture = false; // the layer's texture is new: all its texels are clear
    bool m_dirty = false;
    cairo_region_t* m_invalid;
    Type m_type = CHILD;
    int m_z_index = 0;
    bool m_translucent = false;
    bool m_destroyed = false;
    bool m_self_released = false;
    bool m_registered = false;
    std::unique_ptr<Event_target> m_modal_event_target;
    std::unique_ptr<Window_surface> m_surface;
};
