/*
 * Connects a Ui_window to a Ui_document. It forwards paint and size to the document, and routes
 * pointer and key input through litehtml's hover and press tracking and through the
 * Control_element press, drag, release and key calls. It fires the handlers that on<type>
 * attributes name. Each dispatch is counted by Dispatch_depth. Documents replaced by install wait
 * in m_replaced, and a closed view keeps its document, so a handler that closes or reloads the
 * window frees nothing a running dispatch still holds. Focus, press and drag are element pointers,
 * reset whenever the document is replaced or rebuilt.
 */
#include "html/html_view.h"

#include "controls/control_element.h"
#include "controls/select_control.h"
#include "core/log.h"
#include "events/key_event.h"
#include "html/ui_document.h"
#include "ui_script/handler_calls.h"
#include "ui_script/ui_event.h"
#include "widgets/ui_window.h"

#include <cairo.h>
#include <glib.h>

#include <algorithm>

namespace {

const char* const k_module = "xul_embed";
// The focus ring and antialiased edges reach a little beyond a box.
const int k_repaint_margin = 3;

// Keeps a count of nested dispatches; what a dispatch may still use is
// released when the outermost one returns.
class Dispatch_depth
{
public:
    // The count rises on construction and falls on destruction, so it stays right however a
    // dispatch returns.
    explicit Dispatch_depth(int& depth) : m_depth(depth) { ++m_depth; }
    ~Dispatch_depth() { --m_depth; }

private:
    int& m_depth;
};

// Walks from the element up through its parents and returns the first non-empty id, or an empty
// string when none has one. For example, a <span> inside <div id="ok"> gives "ok".
std::string nearest_id(litehtml::element::ptr element)
{
    for (; element; element = element->parent())
        if (const char* id = element->get_attr("id"))
            if (*id)
                return id;
    return std::string();
}

std::string utf8_of(uint32_t code_point)
{
    // Code point 0 gives an empty string. g_unichar_to_utf8 writes at most 6 bytes, so 8 is
    // enough.
    if (!code_point)
        return std::string();
    char bytes[8] = {};
    const int length = g_unichar_to_utf8(code_point, bytes);
    return std::string(bytes, static_cast<size_t>(length));
}

bool inside(const litehtml::position& box, int x, int y)
{
    // Half-open: the right and bottom edges are outside, so a box at x 10 with width 5 covers
    // 10..14.
    return x >= box.x && y >= box.y && x < box.x + box.width && y < box.y + box.height;
}

} // namespace

Html_view::Html_view(Ui_window* window) : m_window(window)
{
}

Html_view::~Html_view()
{
    // Closes the popup list and child frames first, then drops the element references explicitly,
    // independent of member destruction order.
    close_list();
    close_frames();
    m_pressed.reset();
    m_focus.reset();
    m_dragging.reset();
    m_list_owner.reset();
}

Html_view* Html_view::of(Ui_window* window)
{
    // dynamic_cast gives null when the window's client is another kind of Widget_client.
    return window ? dynamic_cast<Html_view*>(window->get_client()) : nullptr;
}

bool Html_view::load(const std::string& id, std::string& problem)
{
    // Laid out for the window's current size. On failure, problem holds the reason and the current
    // document stays shown.
    std::unique_ptr<Ui_document> document =
        Ui_document::open(id, m_window->get_width(), m_window->get_height(), problem);
    if (!document)
        return false;
    install(std::move(document));
    return true;
}

bool Html_view::load_text(const std::string& base_id, const std::string& html, std::string& problem)
{
    std::unique_ptr<Ui_document> document =
        Ui_document::from_text(base_id, html, m_window->get_width(), m_window->get_height(), problem);
    if (!document)
        return false;
    install(std::move(document));
    return true;
}

void Html_view::install(std::unique_ptr<Ui_document> document)
{
    // Raises the dispatch depth while the unload and load handlers run, so update_before_paint and
    // a nested event's teardown do not free documents during them.
    Dispatch_depth depth(m_dispatch_depth);
    close_list();
    close_frames();
    if (m_document)
    {
        fire("unload", body());
        // The old document is parked rather than destroyed, since the dispatch that called load
        // may still hold its elements.
        m_replaced.push_back(std::move(m_document));
    }
    // These pointed into the old document.
    m_pressed.reset();
    m_focus.reset();
    m_dragging.reset();
    m_document = std::move(document);
    m_window->set_title(m_document->get_title());
    m_window->invalidate(false);
    sync_frames();
    fire("load", body());
}

void Html_view::reload_texts()
{
    if (m_document && !m_closed)
        m_document->reload_texts();
}

litehtml::element::ptr Html_view::body() const
{
    // Returns the first direct child of the root tagged body, or the root itself when there is
    // none, or null with no document.
    litehtml::element::ptr root = m_document ? m_document->get_document()->root() : nullptr;
    if (!root)
        return nullptr;
    for (size_t i = 0; i < root->get_children_count(); ++i)
    {
        litehtml::element::ptr child = root->get_child(static_cast<int>(i));
        const char* tag = child->get_tagName();
        if (tag && std::string(tag) == "body")
            return child;
    }
    return root;
}

litehtml::element::ptr Html_view::element_at(int x, int y) const
{
    litehtml::element::ptr root = m_document ? m_document->get_document()->root() : nullptr;
    litehtml::element::ptr hit = root ? root->get_element_by_point(x, y, x, y) : nullptr;
    // Falls back to body when nothing is hit, so pointer events always have a target while a
    // document exists.
    return hit ? hit : body();
}

Control_element* Html_view::control_of(const litehtml::element::ptr& element) const
{
    // Finds the nearest Control_element among the element and its ancestors, so a press on a child
    // element inside a control finds the control.
    for (litehtml::element::ptr current = element; current; current = current->parent())
        if (Control_element* control = dynamic_cast<Control_element*>(current.get()))
            return control;
    return nullptr;
}

void Html_view::fire(const std::string& type, const litehtml::element::ptr& target, const Widget_event* input,
                     Control_element* control)
{
    // Nothing fires once closed or without a target. The handler is the first on<type> attribute
    // found from the target upward, while the event names the target's nearest id. Example: a
    // click on a <b> inside <button id="go" onclick="h"> calls h with element id "go".
    if (m_closed || !target)
        return;
    const std::string attribute = "on" + type;
    const char* handler = nullptr;
    for (litehtml::element::ptr current = target; current && !handler; current = current->parent())
        handler = current->get_attr(attribute.c_str());
    if (!handler)
        return;
    auto event = std::make_unique<Ui_event>(type, m_window);
    event->m_element_id = nearest_id(target);
    // A control given by the caller wins over the one found from the target.
    if (!control)
        control = control_of(target);
    if (control)
        event->m_value = control->get_value();
    // Without input, the pointer and key fields are left unset here.
    if (input)
    {
        event->m_x = input->x;
        event->m_y = input->y;
        event->m_button = input->button;
        event->m_click_count = input->click_count;
        event->m_delta = input->delta;
        event->m_key_code = input->key_code;
        event->m_char = utf8_of(input->char_code);
        event->m_shift = input->shift;
        event->m_ctrl = input->ctrl;
        event->m_alt = input->alt;
    }
    // The event is handed over; the handler may close the view or load another document before
    // this returns.
    Ui_handlers::call(handler, std::move(event));
}

void Html_view::invalidate_area(const litehtml::position& area)
{
    // Grows the area by k_repaint_margin on each side: a box at (10,10) sized 50x20 repaints (7,7)
    // sized 56x26.
    m_window->invalidate(area.x - k_repaint_margin, area.y - k_repaint_margin, area.width + 2 * k_repaint_margin,
                         area.height + 2 * k_repaint_margin, false);
}

void Html_view::repaint_boxes(const std::vector<litehtml::position>& boxes)
{
    for (const litehtml::position& box : boxes)
        invalidate_area(box);
}

void Html_view::repaint_control(Control_element* control)
{
    // shared_from_this needs the control to be held by a shared_ptr, as litehtml element pointers
    // are.
    if (control)
        invalidate_area(Ui_document::area_of(control->shared_from_this()));
}

void Html_view::focus_control(Control_element* control)
{
    Control_element* old = dynamic_cast<Control_element*>(m_focus.get());
    // The same control, null included, changes nothing. Otherwise the old control is unfocused and
    // repainted before the new one, so both rings are redrawn.
    if (old == control)
        return;
    if (old)
    {
        old->set_focused(false);
        repaint_control(old);
    }
    m_focus = control ? control->shared_from_this() : nullptr;
    if (control)
    {
        control->set_focused(true);
        repaint_control(control);
    }
}

void Html_view::apply_outcome(Control_element* control, const Control_outcome& outcome, const Widget_event& input)
{
    if (outcome.redraw)
        repaint_control(control);
    // keep holds the control alive while its handlers run. The order is input, change, click, then
    // the option list, and each later step is skipped once a handler has closed the view.
    litehtml::element::ptr keep = control->shared_from_this();
    if (outcome.input)
        fire("input", keep, &input, control);
    if (outcome.change && !m_closed)
        fire("change", keep, &input, control);
    if (outcome.click && !m_closed)
        fire("click", keep, &input, control);
    if (outcome.open_list && !m_closed)
        if (Select_control* select = dynamic_cast<Select_control*>(control))
            open_list(select);
}

Widget_status Html_view::handle_widget_event(Widget_event& event)
{
    // A closed view or one without a document ignores every event.
    if (m_closed || !m_document)
        return WIDGET_IGNORE;
    Dispatch_depth depth(m_dispatch_depth);
    switch (event.message)
    {
    case WIDGET_PAINT:
    {
        // The document draws the bounding rectangle of the damaged region, not each rectangle of
        // it.
        cairo_rectangle_int_t extents;
        cairo_region_get_extents(event.region, &extents);
        m_document->draw(event.context, litehtml::position(extents.x, extents.y, extents.width, extents.height));
        break;
    }
    case WIDGET_SIZE:
        // The viewport is set before the resize handler runs, so the handler sees the new size.
        m_document->set_viewport(event.width, event.height);
        fire("resize", body(), &event);
        break;
    case WIDGET_MOUSE_MOVE:
        on_mouse_move(event);
        break;
    case WIDGET_MOUSE_EXIT:
    {
        std::vector<litehtml::position> boxes;
        // litehtml clears its hover state and reports the boxes that need repainting.
        if (m_document->get_document()->on_mouse_leave(boxes))
            repaint_boxes(boxes);
        break;
    }
    case WIDGET_BUTTON_DOWN:
        on_button_down(event);
        break;
    case WIDGET_BUTTON_UP:
        on_button_up(event);
        break;
    case WIDGET_SCROLL:
        fire("wheel", element_at(event.x, event.y), &event);
        break;
    case WIDGET_KEY_DOWN:
        // Keys go to the focused control, or to body when nothing is focused.
        fire("keydown", m_focus ? m_focus : body(), &event);
        break;
    case WIDGET_KEY_UP:
        fire("keyup", m_focus ? m_focus : body(), &event);
        break;
    case WIDGET_KEY_PRESS:
        on_key_press(event);
        break;
    case WIDGET_GOT_FOCUS:
        fire("focus", body(), &event);
        break;
    case WIDGET_LOST_FOCUS:
        fire("blur", body(), &event);
        break;
    case WIDGET_DESTROY:
        // The view is only marked closed here; its state is freed below once the outermost
        // dispatch reaches the end.
        close_list();
        close_frames();
        fire("unload", body());
        m_closed = true;
        break;
    default:
        break;
    }
    // A depth of 1 means this call is the outermost. A destroy inside a nested dispatch is cleaned
    // up when the outer one ends.
    if (m_dispatch_depth == 1 && m_closed)
    {
        // The outermost dispatch of a closed window: nothing uses the
        // document any more.
        m_pressed.reset();
        m_focus.reset();
        m_dragging.reset();
        m_replaced.clear();
        m_document.reset();
    }
    // Every event reaching here is reported consumed, handled or not.
    return WIDGET_CONSUME;
}

void Html_view::on_mouse_move(Widget_event& event)
{
    // While a control holds the pointer, moves go only to it, relative to its content box, and
    // litehtml's hover is not updated.
    if (Control_element* dragged = dynamic_cast<Control_element*>(m_dragging.get()))
    {
        const litehtml::position box = dragged->get_content_box();
        apply_outcome(dragged, dragged->drag(event.x - box.x, event.y - box.y), event);
        return;
    }
    std::vector<litehtml::position> boxes;
    if (m_document->get_document()->on_mouse_over(event.x, event.y, event.x, event.y, boxes))
        repaint_boxes(boxes);
}

void Html_view::on_button_down(Widget_event& event)
{
    // Any button records the press target. Only the left button updates litehtml, focuses the
    // nearest enabled control (clearing focus when there is none) and starts a drag on it.
    litehtml::element::ptr target = element_at(event.x, event.y);
    m_pressed = target;
    m_pressed_button = event.button;
    if (event.button == WIDGET_BUTTON_LEFT)
    {
        std::vector<litehtml::position> boxes;
        if (m_document->get_document()->on_lbutton_down(event.x, event.y, event.x, event.y, boxes))
            repaint_boxes(boxes);
        Control_element* control = control_of(target);
        if (control && control->is_disabled())
            control = nullptr;
        focus_control(control);
        if (control)
        {
            const litehtml::position box = control->get_content_box();
            // Coordinates are relative to the content box: a press at x 105 on a box at x 100
            // passes 5.
            const Control_outcome outcome = control->press(event.x - box.x, event.y - box.y);
            // The drag starts before the handlers run; a handler that loads another document
            // clears it through install.
            m_dragging = control->shared_from_this();
            apply_outcome(control, outcome, event);
        }
    }
    if (!m_closed)
        fire("mousedown", target, &event);
}

void Html_view::on_button_up(Widget_event& event)
{
    litehtml::element::ptr target = element_at(event.x, event.y);
    if (event.button == WIDGET_BUTTON_LEFT)
    {
        std::vector<litehtml::position> boxes;
        if (m_document->get_document()->on_lbutton_up(event.x, event.y, event.x, event.y, boxes))
            repaint_boxes(boxes);
        // Only a left release ends a drag; keep holds the control alive once m_dragging is
        // cleared. over tells release whether the pointer ended inside the control's area.
        if (Control_element* dragged = dynamic_cast<Control_element*>(m_dragging.get()))
        {
            litehtml::element::ptr keep = m_dragging;
            m_dragging.reset();
            const litehtml::position box = dragged->get_content_box();
            const bool over = inside(Ui_document::area_of(keep), event.x, event.y);
            apply_outcome(dragged, dragged->release(event.x - box.x, event.y - box.y, over), event);
        }
    }
    if (!m_closed)
        fire("mouseup", target, &event);
    // m_pressed is taken and cleared on every release. A click needs the left button for both the
    // press and the release.
    litehtml::element::ptr pressed = m_pressed;
    m_pressed.reset();
    if (m_closed || !pressed || event.button != WIDGET_BUTTON_LEFT || m_pressed_button != WIDGET_BUTTON_LEFT)
        return;
    // A click lands where the press began, if the release is still on it.
    bool on_pressed = false;
    // The release target must be the pressed element or a descendant of it: press on a <div> and
    // release on a <span> inside it, and the click goes to the <div>.
    for (litehtml::element::ptr current = target; current && !on_pressed; current = current->parent())
        on_pressed = current == pressed;
    if (!on_pressed)
        return;
    // The hook replaces both click and dblclick.
    if (m_click_hook)
    {
        m_click_hook(pressed);
        return;
    }
    fire("click", pressed, &event);
    // dblclick follows click only when click_count is exactly 2.
    if (event.click_count == 2 && !m_closed)
        fire("dblclick", pressed, &event);
}

void Html_view::on_key_press(Widget_event& event)
{
    Control_element* control = dynamic_cast<Control_element*>(m_focus.get());
    // Tab without a character moves the focus, backwards with Shift. Escape or Return closes an
    // open list. Other keys go to the focused control when it is enabled. keypress fires in every
    // case unless the view was closed.
    if (event.key_code == vk_TAB && !event.char_code)
        move_focus(event.shift);
    else if (m_list && (event.key_code == vk_ESCAPE || event.key_code == vk_RETURN))
        close_list();
    else if (control && !control->is_disabled())
        apply_outcome(control, control->key(event.key_code, event.char_code, event.shift, event.ctrl), event);
    if (!m_closed)
        fire("keypress", m_focus ? m_focus : body(), &event);
}

void Html_view::move_focus(bool backwards)
{
    // Candidates are enabled controls with a laid-out width, in get_controls order. From the
    // focused one the index steps and wraps: with 3 candidates and focus on the last, forward
    // gives index 0 and backwards 1. Without a focused candidate, forward picks the first and
    // backwards the last.
    std::vector<Control_element*> controls;
    for (Control_element* control : m_document->get_controls())
        if (!control->is_disabled() && Ui_document::area_of(control->shared_from_this()).width > 0)
            controls.push_back(control);
    if (controls.empty())
        return;
    const auto current = std::find(controls.begin(), controls.end(), dynamic_cast<Control_element*>(m_focus.get()));
    size_t index = 0;
    if (current != controls.end())
    {
        const size_t at = static_cast<size_t>(current - controls.begin());
        index = backwards ? (at + controls.size() - 1) % controls.size() : (at + 1) % controls.size();
    }
    else if (backwards)
        index = controls.size() - 1;
    focus_control(controls[index]);
}

void Html_view::update_layout()
{
    if (m_closed || !m_document)
        return;
    if (m_document->needs_update())
    {
        const Ui_document::Update update = m_document->update();
        // A full rebuild repaints the whole window; otherwise only the changed areas are
        // repainted, each with the margin.
        if (update.everything)
            m_window->invalidate(false);
        else
            for (const litehtml::position& area : update.areas)
                invalidate_area(area);
        // Elements of a rebuilt document are new: keep only what can be found again.
        if (update.everything)
        {
            Control_element* focused = dynamic_cast<Control_element*>(m_focus.get());
            // Focus survives a rebuild only through its control's id, found again in the new
            // document; the press and the drag are dropped.
            const std::string focus_id = focused ? focused->get_id() : std::string();
            m_focus.reset();
            m_pressed.reset();
            m_dragging.reset();
            if (!focus_id.empty())
                if (Control_element* again = dynamic_cast<Control_element*>(m_document->find(focus_id).get()))
                    focus_control(again);
        }
        sync_frames();
    }
}

void Html_view::update_before_paint()
{
    update_layout();
    // Only outside any dispatch are replaced documents freed and the document asked to
    // release_replaced; during a dispatch they wait for a later paint.
    if (m_dispatch_depth == 0)
    {
        m_replaced.clear();
        if (m_document)
            m_document->release_replaced();
    }
}
