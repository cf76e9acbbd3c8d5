#pragma once

#include "widgets/widget_event.h"

#include <litehtml/litehtml.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Control_element;
struct Control_outcome;
class Select_control;
class Ui_document;
class Ui_window;

// A window showing an HTML document: it paints the document, lays it out
// again when it changed (once per idle), shows <iframe>s as child windows,
// and turns the window's input into the document's events.
//
// Events: "load" (once the document is laid out, its pictures loaded),
// "unload", "resize", "focus" and "blur" of the window go to <body>;
// "mousedown", "mouseup", "click", "dblclick" and "wheel" to the element
// under the pointer (<body> where there is none); "keydown", "keyup" and
// "keypress" to the focused control, else <body>; "input" and "change" to
// the control whose value changes. The nearest `on<type>` attribute on the
// target or its ancestors names the handler (see Ui_handlers).
//
// A press focuses the control under it (and, for a slider, moves the thumb
// there and drags it); the focused control takes the keys; Tab moves the
// focus on. A <select> shows its options in a popup that rolls up on a
// press elsewhere. A handler may close the window or open another document
// in it: what the dispatch still uses stays alive until it returns.
class Html_view : public Widget_client, private Rollup_listener
{
public:
    explicit Html_view(Ui_window* window);
    ~Html_view() override;

    Html_view(const Html_view&) = delete;
    Html_view& operator=(const Html_view&) = delete;

    // The view of a window; null for a window showing something else.
    static Html_view* of(Ui_window* window);

    // Opens a document resource in the window, laid out for its size;
    // false with the reason when refused. Fires "unload" on the document
    // it replaces and "load" on the new one.
    bool load(const std::string& id, std::string& problem);
    // The same for a document given as text (references relative to `base_id`).
    bool load_text(const std::string& base_id, const std::string& html, std::string& problem);
    Ui_document* get_document() const { return m_document.get(); }
    bool is_closed() const { return m_closed; }
    // Builds the document again with the texts of the current language.
    void reload_texts();
    // Lets the document lay out what changed and invalidates it.
    void update_layout();

    // For generated documents (the option list of a <select>): called on a
    // click instead of the document's handlers.
    void set_click_hook(std::function<void(const litehtml::element::ptr&)> hook) { m_click_hook = std::move(hook); }

    Widget_status handle_widget_event(Widget_event& event) override;
    void update_before_paint() override;

private:
    struct Frame
    {
        std::string source;
        Ui_window* window;
    };

    void install(std::unique_ptr<Ui_document> document);
    void fire(const std::string& type, const litehtml::element::ptr& target, const Widget_event* input = nullptr,
              Control_element* control = nullptr);
    litehtml::element::ptr body() const;
    litehtml::element::ptr element_at(int x, int y) const;
    Control_element* control_of(const litehtml::element::ptr& element) const;
    void focus_control(Control_element* control);
    void apply_outcome(Control_element* control, const Control_outcome& outcome, const Widget_event& input);
    void repaint_control(Control_element* control);
    void invalidate_area(const litehtml::position& area);
    void repaint_boxes(const std::vector<litehtml::position>& boxes);
    void sync_frames();
    void close_frames();
    void open_list(Select_control* select);
    void close_list();
    void rollup() override;

    void on_button_down(Widget_event& event);
    void on_button_up(Widget_event& event);
    void on_mouse_move(Widget_event& event);
    void on_key_press(Widget_event& event);
    void move_focus(bool backwards);

    Ui_window* m_window;
    std::unique_ptr<Ui_document> m_document;
    std::vector<std::unique_ptr<Ui_document>> m_replaced;
    int m_dispatch_depth = 0;
    bool m_closed = false;

    litehtml::element::ptr m_pressed;
    int m_pressed_button = -1;
    litehtml::element::ptr m_focus;    // a Control_element
    litehtml::element::ptr m_dragging; // a Control_element taking the pointer
    std::vector<Frame> m_frames;
    Ui_window* m_list = nullptr;
    litehtml::element::ptr m_list_owner;
    std::function<void(const litehtml::element::ptr&)> m_click_hook;
};
