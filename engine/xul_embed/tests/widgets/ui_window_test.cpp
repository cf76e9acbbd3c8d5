/*
 * Tests Ui_window geometry, the texture layers top-level windows own on the hub, painting of child
 * windows into their top-level surface, tracking of invalid areas and uploaded rows, and nested
 * surface locks. Windows uses the Ui_test fixture unchanged. Painting happens only when idle()
 * runs, after which texel, the recording clients and the Ui_statistics counters show what was
 * drawn and uploaded.
 */
#include "ui_test_support.h"

#include "manager/ui_statistics.h"
#include "render/texture_layer.h"
#include "widgets/window_surface.h"

#include <algorithm>

using namespace ui_test;

namespace {

class Windows : public Ui_test
{
};

// Counts how often one message appears in a client's log.
int count(const std::vector<int>& messages, int message)
{
    return static_cast<int>(std::count(messages.begin(), messages.end(), message));
}

} // namespace

TEST_F(Windows, creation_and_resizing_clamp_sizes)
{
    struct Case
    {
        int create_w, create_h, resize_w, resize_h;
        int created_w, created_h, resized_w, resized_h;
    };
    // Creation enlarges tiny windows; resizing does not, and a negative
    // side becomes an empty window.
    const Case cases[] = {
        {10, 10, 10, 10, 500, 400, 10, 10},
        {3000, 3000, 4000, 100, 2048, 2048, 2048, 100},
        {100, 80, -5, -1, 100, 80, 0, 0},
    };
    // Traced: a 10 by 10 window is created at 500 by 400, yet resizing to 10 by 10 keeps that
    // size. 3000 is capped to 2048 on creation, and resizing to 4000 is capped to 2048 as well. A
    // negative side becomes 0. Resizing never moves the window, so x stays 5. These windows are
    // destroyed without an extra reference, and the idle call runs a frame after all of them are
    // gone.
    for (const Case& c : cases)
    {
        Ui_window* window = new Ui_window();
        window->create(nullptr, 5, 6, c.create_w, c.create_h, std::make_unique<Recording_client>(),
                       Ui_window::TOP_LEVEL);
        EXPECT_EQ(window->get_width(), c.created_w);
        EXPECT_EQ(window->get_height(), c.created_h);
        window->resize(c.resize_w, c.resize_h, true);
        EXPECT_EQ(window->get_width(), c.resized_w);
        EXPECT_EQ(window->get_height(), c.resized_h);
        EXPECT_EQ(window->get_x(), 5);
        window->show(true);
        window->invalidate(true);
        window->destroy();
    }
    idle();
}

TEST_F(Windows, moving_to_the_same_place_tells_nothing)
{
    Recording_client* client = nullptr;
    Ui_window* window = make_window(10, 20, 64, 32, &client);
    // Moving to the window's current place sends no move message. A real move also moves its layer
    // and keeps the size.
    window->move(10, 20);
    EXPECT_EQ(count(client->messages, WIDGET_MOVE), 0);
    window->move(11, 20);
    EXPECT_EQ(count(client->messages, WIDGET_MOVE), 1);
    EXPECT_EQ(window->get_texture_layer()->get_x_pos(), 11);
    EXPECT_EQ(window->get_width(), 64);
}

// Each top-level window appends one premultiplied layer, so the newest layer is last. Destroying a
// window removes both its layer and its manager entry.
TEST_F(Windows, top_level_windows_own_layers_on_the_hub_until_closed)
{
    Texture_layers* layers = m_hub->get_texture_layers();
    const size_t before = layers->get_texture_list().size();
    Ui_window* first = make_window(0, 0, 64, 32);
    Ui_window* second = make_window(0, 0, 64, 32);
    ASSERT_EQ(layers->get_texture_list().size(), before + 2);
    EXPECT_EQ(layers->get_texture_list().back(), second->get_texture_layer());
    EXPECT_TRUE(second->get_texture_layer()->is_premultiplied());
    first->destroy();
    EXPECT_TRUE(first->is_destroyed());
    EXPECT_EQ(first->get_texture_layer(), nullptr);
    EXPECT_EQ(layers->get_texture_list().size(), before + 1);
    const auto& listed = manager()->get_windows();
    EXPECT_EQ(std::find(listed.begin(), listed.end(), first), listed.end());
    // The closed window stays a valid object while referenced.
    first->move(3, 3);
    first->invalidate(true);
}

// Children share the top-level surface. Their screen position adds the offsets: 10 + 5 = 15 on
// each axis.
TEST_F(Windows, children_paint_at_their_offsets_into_the_top_level_texture)
{
    Ui_window* top = make_window(0, 0, 64, 64);
    Ui_window* child =
        shown_window(top, 10, 10, 20, 20, std::make_unique<Recording_client>(0, 1, 0, 1), Ui_window::CHILD);
    Ui_window* grandchild =
        shown_window(child, 5, 5, 4, 4, std::make_unique<Recording_client>(0, 0, 1, 1), Ui_window::CHILD);
    EXPECT_EQ(child->get_surface(), top->get_surface());
    EXPECT_EQ(grandchild->get_surface(), top->get_surface());
    int x = 0, y = 0;
    grandchild->widget_to_screen(x, y);
    EXPECT_EQ(x, 15);
    EXPECT_EQ(y, 15);

    idle();
    // Sampled pixels: (2,2) shows the top window's red; (12,12) and (29,29) fall inside the child,
    // which covers 10 to 29, and show green; (16,16) falls inside the grandchild, which covers 15
    // to 18, and shows blue; (30,30) lies just past the child and shows red.
    EXPECT_EQ(texel(top, 2, 2), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(texel(top, 12, 12), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(texel(top, 16, 16), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(texel(top, 29, 29), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(texel(top, 30, 30), (Rgba{255, 0, 0, 255}));
}

// The two 20 by 20 children at x 0 and 20 cover the whole 40 by 20 window, so invalidating it does
// not call its own client again.
TEST_F(Windows, a_window_covered_by_its_children_paints_nothing_of_its_own)
{
    Recording_client* client = nullptr;
    Ui_window* top = make_window(0, 0, 40, 20, &client);
    idle();
    EXPECT_EQ(client->paints, 1);
    for (int x : {0, 20})
        shown_window(top, x, 0, 20, 20, std::make_unique<Recording_client>(0, 0, 1, 1), Ui_window::CHILD);
    top->invalidate(false);
    idle();
    EXPECT_EQ(client->paints, 1);
    EXPECT_EQ(texel(top, 5, 5), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(texel(top, 35, 15), (Rgba{0, 0, 255, 255}));
}

// Idle frames with nothing invalid add neither paints nor uploads. A 5 by 7 area at (10,40) then
// costs one paint and 7 uploads, one per row, and the client is painted exactly that rectangle.
TEST_F(Windows, only_invalid_rows_reach_the_device_and_clean_windows_cost_nothing)
{
    Recording_client* client = nullptr;
    Ui_window* window = make_window(0, 0, 100, 100, &client);
    idle();
    const Ui_statistics before = Ui_statistics::get();
    idle();
    idle();
    EXPECT_EQ(Ui_statistics::get().paints, before.paints);
    EXPECT_EQ(Ui_statistics::get().uploads, before.uploads);

    window->invalidate(10, 40, 5, 7, false);
    idle();
    EXPECT_EQ(Ui_statistics::get().paints, before.paints + 1);
    EXPECT_EQ(Ui_statistics::get().uploads, before.uploads + 7);
    EXPECT_EQ(client->paints, 2);
    EXPECT_EQ(client->painted.x, 10);
    EXPECT_EQ(client->painted.y, 40);
    EXPECT_EQ(client->painted.width, 5);
    EXPECT_EQ(client->painted.height, 7);
}

// The top window paints fully transparent, so only the green child counts. In screen terms it
// spans (5 + 10, 6 + 12) to (15 + 20, 18 + 8), which is (15,18) to (35,26). The texture
// coordinates divide by 64: tu1 = 10 / 64 and tv2 = (12 + 8) / 64.
TEST_F(Windows, the_layer_is_drawn_only_where_its_windows_painted_something)
{
    Ui_window* top =
        shown_window(nullptr, 5, 6, 64, 48, std::make_unique<Recording_client>(0, 0, 0, 0), Ui_window::TOP_LEVEL);
    Ui_window* child =
        shown_window(top, 10, 12, 20, 8, std::make_unique<Recording_client>(0, 1, 0, 1), Ui_window::CHILD);
    idle();
    Texture_layer* layer = top->get_texture_layer();
    int x1, y1, x2, y2;
    float tu1, tv1, tu2, tv2;
    ASSERT_TRUE(layer->get_drawn_part(x1, y1, x2, y2, tu1, tv1, tu2, tv2));
    EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{15, 18, 35, 26}));
    EXPECT_FLOAT_EQ(tu1, 10.0f / 64);
    EXPECT_FLOAT_EQ(tv2, 20.0f / 64);

    // Painted over with nothing: nothing left to draw.
    child->show(false);
    idle();
    // Once the child is hidden, the repaint is fully transparent and the layer reports nothing to
    // draw.
    EXPECT_FALSE(layer->get_drawn_part(x1, y1, x2, y2, tu1, tv1, tu2, tv2));

    // Written behind the windows' back: drawn whole.
    Texture* texture = layer->get_texture();
    ASSERT_NE(texture->lock(false).data, nullptr);
    texture->unlock();
    // A direct write lock marks the whole window as drawn: from (5,6) to (5 + 64, 6 + 48), which
    // is (69,54).
    ASSERT_TRUE(layer->get_drawn_part(x1, y1, x2, y2, tu1, tv1, tu2, tv2));
    EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{5, 6, 69, 54}));
    top->destroy();
    idle();
}

// A hidden window's layer is invisible and its client is not painted; showing it again brings
// exactly one repaint.
TEST_F(Windows, hidden_windows_do_not_paint_and_show_again_whole)
{
    Recording_client* client = nullptr;
    Ui_window* window = make_window(0, 0, 30, 30, &client);
    window->show(false);
    EXPECT_FALSE(window->get_texture_layer()->get_visible());
    idle();
    EXPECT_EQ(client->paints, 0);
    window->show(true);
    idle();
    EXPECT_EQ(client->paints, 1);
}

// Each lock adds one to the count and each unlock takes one away. An inner lock shares the outer
// lock's stride and points into the same buffer, at 8 rows times the stride plus 8 pixels of 4
// bytes. A lock at (-4,-4) with width 16 is cut to columns 0 through 11, which is 12 wide.
TEST_F(Windows, surface_locks_nest_and_end_with_the_last_unlock)
{
    Ui_window* window = make_window(0, 0, 32, 32);
    Window_surface* surface = window->get_surface();
    cairo_surface_t* outer = surface->lock(0, 0, 32, 32);
    ASSERT_NE(outer, nullptr);
    cairo_surface_t* inner = surface->lock(8, 8, 8, 8);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(surface->get_lock_count(), 2);
    EXPECT_EQ(cairo_image_surface_get_stride(inner), cairo_image_surface_get_stride(outer));
    EXPECT_EQ(cairo_image_surface_get_data(inner),
              cairo_image_surface_get_data(outer) + 8 * cairo_image_surface_get_stride(outer) + 8 * 4);
    surface->unlock();
    EXPECT_EQ(surface->get_lock_count(), 1);
    surface->unlock();
    EXPECT_EQ(surface->get_lock_count(), 0);
    // A lock reaching outside the texture is cut to it.
    cairo_surface_t* cut = surface->lock(-4, -4, 16, 16);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(cut), 12);
    surface->unlock();
}
