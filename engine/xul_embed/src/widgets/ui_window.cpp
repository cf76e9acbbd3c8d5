/*
 * Implements a reference-counted window tree. A top-level window owns a texture layer in the game
 * hub and a Window_surface made on first use. Children keep parent-relative geometry in their
 * parent's doubly linked list and draw into the top window's surface. Changes invalidate areas and
 * mark the window and its ancestors dirty; paint() walks down from the top and sends WIDGET_PAINT
 * for each dirty, visible window. Events reach the client, then the single listener.
 */
#include "widgets/ui_window.h"

#include "core/assertion.h"
#include "core/log.h"
#include "device/render_context.h"
#include "hub/game_hub.h"
#include "manager/ui_statistics.h"
#include "manager/window_manager.h"
#include "render/texture_layer.h"
#include "widgets/window_surface.h"

#include <cairo.h>

#include <algorithm>

namespace {

const char* const k_module = "xul_embed";

int clamp_side(int side)
{
    return std::clamp(side, 0, Ui_window::k_max_extent);
}

cairo_rectangle_int_t rectangle(int x, int y, int width, int height)
{
    return cairo_rectangle_int_t{x, y, width, height};
}

} // namespace

// m_registered records whether a manager took the window, so tear_down unregisters only a
// registered window, and only once.
Ui_window::Ui_window() : m_invalid(cairo_region_create())
{
    if (Window_manager* manager = Window_manager::get_current())
    {
        manager->register_window(this);
        m_registered = true;
    }
}

Ui_window::~Ui_window()
{
    // tear_down runs before the region is destroyed, because unlinking children invalidates this
    // window's region unless it is already destroyed.
    tear_down();
    m_client.reset();
    cairo_region_destroy(m_invalid);
}

void Ui_window::release()
{
    ENGINE_ASSERT(m_references > 0);
    if (--m_references == 0)
        delete this;
}

void Ui_window::create(Ui_window* parent, int x, int y, int width, int height,
                       std::unique_ptr<Widget_client> client, Type type)
{
    m_type = type;
    // A CHILD without a parent fails the check and stays unlinked; a linked child takes its
    // parent's translucency.
    if (type == CHILD && DATA_CHECK(parent != nullptr))
    {
        parent->add_child(this);
        m_translucent = parent->m_translucent;
    }
    // Sides under 16 mean a default, so create(..., 10, 300, ...) gives 500 by 300; both sides are
    // then capped at k_max_extent.
    if (width < 16)
        width = 500;
    if (height < 16)
        height = 400;
    width = std::min(width, k_max_extent);
    height = std::min(height, k_max_extent);
    m_left = x;
    m_top = y;
    m_right = x + width;
    m_bottom = y + height;
    update_texture(width, height);
    m_client = std::move(client);
    Widget_event event(WIDGET_CREATE, this);
    dispatch_event(event);
}

void Ui_window::update_texture(int width, int height)
{
    // Children draw into their top window's surface and get no layer; a destroyed window never
    // gets one back.
    if (m_type == CHILD || m_destroyed)
        return;
    if (!m_texture_layer)
    {
        Game_hub* hub = Game_hub::is_initialized() ? Game_hub::get_instance() : nullptr;
        // Without a hub or render context m_texture_layer stays null, so a later resize tries
        // again.
        if (!hub || !hub->get_render_context())
        {
            LOG_WARN(k_module, "no game hub: the window has no layer to draw into");
            return;
        }
        m_texture_layer = new Texture_layer(m_left, m_top, width, height, TF_A8R8G8B8, Render_context::CTF_DYNAMIC);
        // A fresh texture holds nothing, so paint_tree skips its clearing pass until the first
        // paint() resets this flag.
        m_clear_texture = true;
        m_texture_layer->set_premultiplied(true);
        m_texture_layer->set_visible(m_visible);
        hub->get_texture_layers()->add_texture(static_cast<int>(hub->get_texture_layers()->get_texture_list().size()),
                                               m_texture_layer);
    }
    else
    {
        const Texture* before = m_texture_layer->get_texture();
        m_texture_layer->resize(width, height, TF_A8R8G8B8);
        m_texture_layer->set_position(m_left, m_top);
        // Only a new texture object counts as fresh. The || keeps a flag still pending from an
        // earlier texture that was never painted.
        m_clear_texture = m_clear_texture || m_texture_layer->get_texture() != before;
    }
}

void Ui_window::remove_texture_layer()
{
    if (!m_texture_layer)
        return;
    // The surface must not be locked while its layer goes away. If the hub or its layer list is
    // gone, the layer is only deleted.
    ENGINE_ASSERT(!m_surface || m_surface->get_lock_count() == 0);
    if (Game_hub::is_initialized() && Game_hub::get_instance()->get_texture_layers())
        Game_hub::get_instance()->get_texture_layers()->remove_texture(m_texture_layer);
    delete m_texture_layer;
    m_texture_layer = nullptr;
}

void Ui_window::unlink_children()
{
    while (Ui_window* child = m_first_child)
        remove_child(child);
}

void Ui_window::tear_down()
{
    // Clearing the listener first keeps later dispatches from reaching it. Each step does nothing
    // the second time, since both destroy() and the destructor run this.
    m_listener = nullptr;
    remove_texture_layer();
    unlink_children();
    if (m_parent)
        m_parent->remove_child(this);
    if (m_registered)
    {
        m_registered = false;
        if (Window_manager* manager = Window_manager::get_current())
            manager->unregister_window(this);
    }
    m_surface.reset();
}

void Ui_window::destroy()
{
    if (m_destroyed)
        return;
    // The extra reference keeps the window alive while WIDGET_DESTROY handlers and child teardown
    // release references.
    add_ref();
    Widget_event event(WIDGET_DESTROY, this);
    dispatch_event(event);
    // Set after the dispatch, so WIDGET_DESTROY handlers still see a live window. From here on
    // invalidate, show, move, resize and paint do nothing.
    m_destroyed = true;
    // Children closed with their parent: an <iframe> goes with its page.
    while (Ui_window* child = m_first_child)
    {
        // remove_child drops the parent's reference, which may be the child's last, so the child
        // is held across its own destroy().
        child->add_ref();
        remove_child(child);
        child->destroy();
        child->release();
    }
    tear_down();
    // The reference the window held on itself while open goes with the one
    // taken above.
    if (!m_self_released)
    {
        m_self_released = true;
        --m_references;
    }
    release();
}

void Ui_window::add_child(Ui_window* child)
{
    if (!DATA_CHECK(child && child != this && !child->m_parent))
        return;
    if (m_first_child)
    {
        ENGINE_ASSERT(m_last_child);
        ENGINE_ASSERT(m_last_child->m_next_sibling == 0);
    }
    ENGINE_ASSERT(child->m_next_sibling == 0);
    ENGINE_ASSERT(child->m_prev_sibling == 0);
    if (m_last_child)
    {
        m_last_child->m_next_sibling = child;
        child->m_prev_sibling = m_last_child;
    }
    else
        m_first_child = child;
    m_last_child = child;
    child->m_parent = this;
    child->add_ref();
}

void Ui_window::remove_child(Ui_window* child)
{
    if (!child || child->m_parent != this)
        return;
    if (child->m_prev_sibling)
        child->m_prev_sibling->m_next_sibling = child->m_next_sibling;
    else
        m_first_child = child->m_next_sibling;
    if (child->m_next_sibling)
        child->m_next_sibling->m_prev_sibling = child->m_prev_sibling;
    else
        m_last_child = child->m_prev_sibling;
    child->m_next_sibling = child->m_prev_sibling = nullptr;
    child->m_parent = nullptr;
    // What the child covered shows its parent again.
    if (!m_destroyed)
        invalidate(child->m_left, child->m_top, child->get_width(), child->get_height(), false);
    child->release();
}

void Ui_window::show(bool visible)
{
    if (m_destroyed || visible == m_visible)
        return;
    m_visible = visible;
    if (m_texture_layer)
        m_texture_layer->set_visible(visible);
    if (m_parent)
        m_parent->invalidate(m_left, m_top, get_width(), get_height(), false);
    // Hiding needs only the parent's repaint; showing also invalidates the whole window so its own
    // content is drawn.
    if (visible)
        invalidate(false);
}

void Ui_window::move(int x, int y)
{
    if (m_destroyed || (x == m_left && y == m_top))
        return;
    // The old area is invalidated in the parent before the coordinates change, and the new area
    // after.
    if (m_parent)
        m_parent->invalidate(m_left, m_top, get_width(), get_height(), false);
    m_right += x - m_left;
    m_bottom += y - m_top;
    m_left = x;
    m_top = y;
    if (m_texture_layer)
        m_texture_layer->set_position(x, y);
    // A top-level window just moves its layer; only a child needs its new area repainted. The
    // event carries the new position with the unchanged size.
    if (m_parent)
        invalidate(false);
    Widget_event event(WIDGET_MOVE, this);
    event.x = x;
    event.y = y;
    event.width = get_width();
    event.height = get_height();
    dispatch_event(event);
}

void Ui_window::resize(int width, int height, bool repaint)
{
    resize(m_left, m_top, width, height, repaint);
}

void Ui_window::resize(int x, int y, int width, int height, bool repaint)
{
    if (m_destroyed)
        return;
    // A negative side would leave a paint without texture to lock: it is
    // an empty window instead.
    width = clamp_side(width);
    height = clamp_side(height);
    // Unlike create, no minimum side applies: a zero side gives an empty window, and the final
    // invalidate then does nothing.
    if (m_parent)
        m_parent->invalidate(m_left, m_top, get_width(), get_height(), false);
    m_left = x;
    m_top = y;
    m_right = x + width;
    m_bottom = y + height;
    // A top-level window's layer follows the new size and position. The whole window is
    // invalidated after WIDGET_SIZE, with or without a parent.
    update_texture(width, height);
    Widget_event event(WIDGET_SIZE, this);
    event.x = x;
    event.y = y;
    event.width = width;
    event.height = height;
    dispatch_event(event);
    invalidate(false);
}

void Ui_window::set_focus()
{
    if (Window_manager* manager = Window_manager::get_current(); manager && !m_destroyed)
        manager->set_focus(this);
}

void Ui_window::set_translucency(bool translucent)
{
    m_translucent = translucent;
    for (Ui_window* child = m_first_child; child; child = child->m_next_sibling)
        child->set_translucency(translucent);
}

void Ui_window::invalidate(int x, int y, int width, int height, bool synchronous)
{
    // The area is in the window's own coordinates, with (0, 0) at its top-left; an empty or
    // negative area is ignored.
    if (m_destroyed || width <= 0 || height <= 0)
        return;
    const cairo_rectangle_int_t area = rectangle(x, y, width, height);
    cairo_region_union_rectangle(m_invalid, &area);
    // Every ancestor is marked because paint_tree stops at a clean window and would never reach
    // this one.
    for (Ui_window* window = this; window; window = window->m_parent)
        window->m_dirty = true;
    if (synchronous)
        paint();
}

void Ui_window::invalidate(bool synchronous)
{
    invalidate(0, 0, get_width(), get_height(), synchronous);
}

void Ui_window::widget_to_screen(int& x, int& y) const
{
    // Each window's offset is added up the chain, the top window's included. For example, a child
    // at (10, 5) in a top window at (100, 50) maps (0, 0) to (110, 55).
    for (const Ui_window* window = this; window; window = window->m_parent)
    {
        x += window->m_left;
        y += window->m_top;
    }
}

Widget_status Ui_window::dispatch_event(Widget_event& event)
{
    // Held so that a handler releasing the last other reference does not delete the window during
    // dispatch.
    add_ref();
    Widget_status status = WIDGET_IGNORE;
    if (m_client)
        status = m_client->handle_widget_event(event);
    // The listener is asked only when the client did not ignore the event, and its status replaces
    // the client's. With no client, the listener is never asked.
    if (status != WIDGET_IGNORE && m_listener)
        status = m_listener->handle_widget_event(event);
    release();
    return status;
}

bool Ui_window::add_event_listener(Widget_client* listener)
{
    if (!DATA_CHECK(m_listener == 0))
        return false;
    m_listener = listener;
    return true;
}

void Ui_window::capture_rollup_events(Rollup_listener* listener, bool capture, bool consume)
{
    if (Window_manager* manager = Window_manager::get_current(); manager && !m_destroyed)
        manager->capture_rollup(this, listener, capture, consume);
}

void Ui_window::set_modal_event_target(std::unique_ptr<Event_target> target)
{
    m_modal_event_target = std::move(target);
}

Window_surface* Ui_window::get_surface()
{
    if (m_parent)
        return m_parent->get_surface();
    if (!m_surface)
        m_surface = std::make_unique<Window_surface>(this);
    return m_surface.get();
}

void Ui_window::paint()
{
    Ui_window* top = this;
    while (top->m_parent)
        top = top->m_parent;
    if (top->m_destroyed || !top->m_dirty || !top->m_visible)
        return;
    top->add_ref();
    cairo_region_t* scratch = cairo_region_create();
    top->paint_tree(scratch, 0, 0);
    // After the first full pass the texture is no longer fresh, so later paints clear before
    // drawing.
    top->m_clear_texture = false;
    cairo_region_destroy(scratch);
    top->release();
}

void Ui_window::paint_tree(cairo_region_t* region, int ox, int oy)
{
    if (!m_dirty || m_destroyed)
        return;
    m_dirty = false;
    if (m_parent)
    {
        // The top window's origin stays (0, 0) in its own surface; each child adds its
        // parent-relative offset.
        ox += m_left;
        oy += m_top;
    }
    const int width = get_width(), height = get_height();
    cairo_region_subtract(region, region);
    cairo_region_union(region, m_invalid);
    const cairo_rectangle_int_t own = rectangle(0, 0, width, height);
    cairo_region_intersect_rectangle(region, &own);
    // Visible children and later siblings paint over this window: what
    // they cover is neither cleared nor drawn here.
    for (Ui_window* child = m_first_child; child; child = child->m_next_sibling)
        if (child->m_visible)
        {
            const cairo_rectangle_int_t covered = rectangle(child->m_left, child->m_top, child->get_width(),
                                                            child->get_height());
            cairo_region_subtract_rectangle(region, &covered);
        }
    for (Ui_window* sibling = m_next_sibling; sibling; sibling = sibling->m_next_sibling)
        if (sibling->m_visible)
        {
            // Siblings are positioned in the parent, so they are shifted into this window's
            // coordinates.
            const cairo_rectangle_int_t covered = rectangle(sibling->m_left - m_left, sibling->m_top - m_top,
                                                            sibling->get_width(), sibling->get_height());
            cairo_region_subtract_rectangle(region, &covered);
        }

    if (!cairo_region_is_empty(region))
    {
        Window_surface* surface = get_surface();
        // The surface is locked at the window's origin and size, and the region's rectangles
        // become the clip. If the lock fails nothing is drawn, yet the invalid area is still
        // emptied below.
        if (cairo_surface_t* target = surface->lock(ox, oy, width, height))
        {
            cairo_t* context = cairo_create(target);
            const int rectangles = cairo_region_num_rectangles(region);
            for (int i = 0; i < rectangles; ++i)
            {
                cairo_rectangle_int_t r;
                cairo_region_get_rectangle(region, i, &r);
                cairo_rectangle(context, r.x, r.y, r.width, r.height);
            }
            cairo_clip(context);
            // A texture just made holds nothing yet: clearing it again would
            // only cost a pass over its memory.
            Ui_window* top = this;
            while (top->m_parent)
                top = top->m_parent;
            if (!top->m_clear_texture)
            {
                cairo_set_operator(context, CAIRO_OPERATOR_CLEAR);
                cairo_rectangle(context, 0, 0, width, height);
                cairo_fill(context);
                cairo_set_operator(context, CAIRO_OPERATOR_OVER);
            }
            Widget_event event(WIDGET_PAINT, this);
            event.context = context;
            event.region = region;
            dispatch_event(event);
            cairo_destroy(context);
            cairo_rectangle_int_t extents;
            cairo_region_get_extents(region, &extents);
            // Rows are in surface coordinates: a child at oy 40 with region extents y 10 and
            // height 20 marks rows 50 to 69.
            surface->mark_changed_rows(oy + extents.y, extents.height);
            surface->unlock();
            ++Ui_statistics::get().paints;
        }
    }
    cairo_region_subtract(m_invalid, m_invalid);

    // Children paint after their parent so they land on top; hidden children are skipped and keep
    // their dirty flag.
    for (Ui_window* child = m_first_child; child; child = child->m_next_sibling)
        if (child->m_visible)
            child->paint_tree(region, ox, oy);
}
