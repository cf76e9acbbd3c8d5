// Render groups, texture layers and the on-screen display.

#include "recording_render.h"
#include "render/osd.h"
#include "render/render_group.h"
#include "render/texture_layer.h"
#include "scene_test_support.h"

#include <cstdio>
#include <functional>
#include <string>

using namespace scene_test;

namespace {

// Appends its name to a shared journal when drawn.
class Named_renderable : public Renderable
{
public:
    Named_renderable(const char* name, std::string& journal) : m_name(name), m_journal(journal) {}
    void render(Render_context*) override { m_journal += m_name; }

private:
    const char* m_name;
    std::string& m_journal;
};

// Writes to a layer's texture behind its painter's back.
void write_through_lock(Texture_layer& layer)
{
    Texture* texture = layer.get_texture();
    ASSERT_NE(texture->lock(false).data, nullptr);
    texture->unlock();
}

double g_now = 0.0;
double test_clock()
{
    return g_now;
}

class Layers_test : public Hub_test
{
protected:
    void SetUp() override
    {
        Hub_test::SetUp();
        m_render = new Recording_render();
    }

    Recording_render* m_render = nullptr;
};

class Osd_test : public Hub_test
{
protected:
    void SetUp() override
    {
        Hub_test::SetUp();
        OSD::reset();
        OSD::set_clock(test_clock);
        g_now = 100.0;
    }
    void TearDown() override
    {
        OSD::set_clock(nullptr);
        OSD::reset();
        Hub_test::TearDown();
    }
};

} // namespace

TEST(Render_group, draws_in_order_and_refuses_unknown_members)
{
    std::string journal;
    Named_renderable a("a", journal), b("b", journal), c("c", journal), stranger("x", journal);
    Render_group group;
    group.add(&a);
    group.add(&c);
    EXPECT_TRUE(group.insert(&b, &c));
    EXPECT_FALSE(group.insert(&b, &stranger));
    group.add(nullptr);
    EXPECT_FALSE(group.insert(nullptr, &c));
    group.render(nullptr);
    EXPECT_EQ(journal, "abc");
    EXPECT_TRUE(group.remove(&a));
    EXPECT_FALSE(group.remove(&a));
    journal.clear();
    group.render(nullptr);
    EXPECT_EQ(journal, "bc");
}

TEST_F(Layers_test, layer_textures_grow_to_powers_of_two)
{
    Texture_layer layer(10, 20, 300, 100);
    ASSERT_NE(layer.get_texture(), nullptr);
    EXPECT_EQ(layer.get_texture()->get_width(), 512);
    EXPECT_EQ(layer.get_texture()->get_height(), 128);
    float tu1, tv1, tu2, tv2;
    layer.get_texture_coords(tu1, tv1, tu2, tv2);
    EXPECT_EQ(tu1, 0.0f);
    EXPECT_FLOAT_EQ(tu2, 300.0f / 512);
    EXPECT_FLOAT_EQ(tv2, 100.0f / 128);

    Texture* texture = layer.get_texture();
    layer.resize(260, 70);
    EXPECT_EQ(layer.get_texture(), texture);
    layer.resize(600, 100);
    EXPECT_EQ(layer.get_texture()->get_width(), 1024);
    EXPECT_EQ(layer.get_texture()->get_height(), 128);
    layer.resize(0, 100);
    EXPECT_EQ(layer.get_texture(), nullptr);

    layer.resize(64, 64);
    layer.set_texture_coords(0.1f, 0.2f, 0.3f, 0.4f);
    layer.get_texture_coords(tu1, tv1, tu2, tv2);
    EXPECT_FLOAT_EQ(tv2, 0.4f);
    layer.set_texture_coords(-1, -1, -1, -1);
    layer.get_texture_coords(tu1, tv1, tu2, tv2);
    EXPECT_FLOAT_EQ(tu2, 1.0f);
}

TEST_F(Layers_test, layers_are_drawn_in_list_order_by_their_format)
{
    Texture_layers layers;
    auto* first = new Texture_layer(0, 0, 16, 16);
    auto* second = new Texture_layer(5, 6, 10, 12, TF_X8R8G8B8);
    auto* hidden = new Texture_layer(0, 0, 8, 8);
    auto* last = new Texture_layer(1, 1, 8, 8);
    layers.add_texture(0, second);
    layers.add_texture(-5, first);
    layers.add_texture(99, hidden);
    layers.add_texture(3, last);
    hidden->set_visible(false);
    EXPECT_EQ(layers.get_texture_list(), (std::vector<Texture_layer*>{first, second, hidden, last}));
    write_through_lock(*first);
    write_through_lock(*last);

    layers.render();
    ASSERT_EQ(m_render->calls.size(), 3u);
    EXPECT_EQ(m_render->calls[0].operation, "alpha");
    EXPECT_EQ(m_render->calls[1].operation, "solid");
    EXPECT_EQ(m_render->calls[1].x2, 15);
    EXPECT_EQ(m_render->calls[1].y2, 18);
    EXPECT_FLOAT_EQ(m_render->calls[1].tu2, 10.0f / 16);
    EXPECT_EQ(m_render->calls[2].texture, last->get_texture());

    layers.enable_render(false);
    m_render->calls.clear();
    layers.render();
    EXPECT_TRUE(m_render->calls.empty());

    layers.remove_texture(last);
    layers.remove_texture(last);
    EXPECT_EQ(layers.get_texture_list().size(), 3u);
    delete last;
}

TEST_F(Layers_test, only_the_painted_area_of_a_layer_is_drawn_while_it_is_current)
{
    Texture_layers layers;
    auto* layer = new Texture_layer(100, 50, 300, 200);
    layers.add_texture(0, layer);
    auto drawn = [&] {
        m_render->calls.clear();
        layers.render();
        return m_render->calls;
    };
    // A new texture holds zeros: nothing to draw.
    EXPECT_TRUE(drawn().empty());

    // Texels are shown one to one: the area's texels at the area's pixels.
    layer->set_painted_area(10, 20, 40, 60);
    std::vector<Draw_call> calls = drawn();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].x1, 110);
    EXPECT_EQ(calls[0].y1, 70);
    EXPECT_EQ(calls[0].x2, 140);
    EXPECT_EQ(calls[0].y2, 110);
    EXPECT_FLOAT_EQ(calls[0].tu1, 10.0f / 512);
    EXPECT_FLOAT_EQ(calls[0].tv2, 60.0f / 256);

    // An area reaching past the shown part is cut to it.
    layer->set_painted_area(-5, 150, 400, 260);
    calls = drawn();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].x1, 100);
    EXPECT_EQ(calls[0].x2, 400);
    EXPECT_EQ(calls[0].y2, 250);

    // What is no longer known to hold, or not shown one to one, is drawn
    // whole; a new texture is known to hold nothing.
    struct Case
    {
        const char* name;
        std::function<void()> change;
        size_t calls;
    };
    const Case cases[] = {
        {"written through a lock", [&] { write_through_lock(*layer); }, 1},
        {"texture coordinates set", [&] { layer->set_texture_coords(0.0f, 0.0f, 0.5f, 0.5f); }, 1},
        {"grown into a new texture", [&] { layer->resize(700, 200); }, 0},
    };
    for (const Case& c : cases)
    {
        layer->set_texture_coords(-1, -1, -1, -1);
        layer->set_painted_area(10, 20, 40, 60);
        c.change();
        calls = drawn();
        ASSERT_EQ(calls.size(), c.calls) << c.name;
        if (c.calls)
        {
            EXPECT_EQ(calls[0].x1, 100) << c.name;
            EXPECT_EQ(calls[0].x2, 400) << c.name;
        }
    }

    // A render target holds what the device left in it, and what is drawn
    // into it later.
    auto* target = new Texture_layer(0, 0, 32, 32, TF_A8R8G8B8, Render_context::CTF_RENDER_TARGET);
    layers.remove_texture(layer);
    delete layer;
    layers.add_texture(0, target);
    EXPECT_EQ(drawn().size(), 1u);
    target->set_painted_area(0, 0, 0, 0);
    EXPECT_TRUE(drawn().empty());
    Render_context* context = Game_hub::get_instance()->get_render_context();
    context->set_render_target(target->get_texture());
    context->set_render_target(nullptr);
    EXPECT_EQ(drawn().size(), 1u);
    target->set_painted_area(0, 0, 0, 0);

    // Opaque layers draw every texel.
    auto* opaque = new Texture_layer(0, 0, 16, 16, TF_X8R8G8B8);
    layers.add_texture(1, opaque);
    opaque->set_painted_area(0, 0, 0, 0);
    calls = drawn();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].operation, "solid");
    EXPECT_EQ(calls[0].x2, 16);
}

TEST_F(Layers_test, a_layer_from_a_missing_texture_is_refused)
{
    Texture_layer layer(0, 0, "gui/none.dds");
    EXPECT_EQ(layer.get_texture(), nullptr);
    EXPECT_TRUE(log_contains("Assertion failed! (m_texture)."));
}

TEST_F(Osd_test, glyphs_come_from_one_row_of_the_charset)
{
    std::vector<float> v(3 * 36);
    OSD::build_line_vertices(std::string("A ") + char(200), 10, 20, v.data());
    // "A": the first triangle's corners and its texture rectangle.
    EXPECT_EQ(v[0], 10.0f);
    EXPECT_EQ(v[1], 20.0f);
    EXPECT_EQ(v[2], 1.0f);
    EXPECT_FLOAT_EQ(v[4], ((65 - 32) * 13.33f - 6) / 2048);
    EXPECT_FLOAT_EQ(v[5], 0.125f);
    EXPECT_EQ(v[6], 18.0f);
    EXPECT_FLOAT_EQ(v[10], v[4] + 13.0f / 2048);
    EXPECT_EQ(v[13], 34.0f);
    EXPECT_FLOAT_EQ(v[17], 0.8125f);
    // The last corner of the second triangle is the bottom right.
    EXPECT_EQ(v[30], 18.0f);
    EXPECT_EQ(v[31], 34.0f);
    // Byte 200 shows "?", 16 pixels further right.
    EXPECT_EQ(v[72], 26.0f);
    EXPECT_FLOAT_EQ(v[76], (('?' - 32) * 13.33f - 6) / 2048);
    EXPECT_EQ(OSD::get_width("abc"), 24);
    EXPECT_EQ(OSD::get_height(), 14);
}

TEST_F(Osd_test, lines_live_ten_seconds)
{
    OSD::add_line("ignored while disabled");
    EXPECT_EQ(OSD::get_line_count(), 0u);
    OSD::enable();
    OSD::add_line("");
    OSD::add_line("old");
    g_now = 100.5;
    OSD::add_line("new");
    EXPECT_EQ(OSD::get_line_count(), 2u);
    g_now = 109.9;
    OSD::update_OSD();
    EXPECT_EQ(OSD::get_line_count(), 2u);
    g_now = 110.5;
    OSD::update_OSD();
    EXPECT_EQ(OSD::get_line_count(), 1u);
    g_now = 111.0;
    OSD::update_OSD();
    EXPECT_EQ(OSD::get_line_count(), 0u);
    // Without a charset nothing is drawn; the renderer said so once when
    // the charset could not be read, the lines add nothing to the log.
    EXPECT_FALSE(log_contains("m_charset"));
}

TEST_F(Osd_test, the_frame_rate_is_smoothed_and_its_low_kept_for_three_seconds)
{
    OSD::enable();
    OSD::show_FPS(true);
    g_now = 50.0;
    OSD::update_OSD(); // starts the clock
    OSD::update_OSD(); // the same time: counted only
    g_now = 50.1;
    OSD::update_OSD(); // two frames in 0.1 s: 20 per second
    EXPECT_FLOAT_EQ(OSD::get_average_fps(), 20.0f / 21.0f);
    EXPECT_FLOAT_EQ(OSD::get_lowest_fps(), 20.0f);
    g_now = 50.15;
    OSD::update_OSD(); // 20 per second again
    EXPECT_FLOAT_EQ(OSD::get_lowest_fps(), 20.0f);
    g_now = 53.2;
    OSD::update_OSD(); // over three seconds: the low restarts with this frame's rate
    EXPECT_NEAR(OSD::get_lowest_fps(), 1.0f / 3.05f, 1e-5);
    char expected[64];
    std::snprintf(expected, sizeof expected, "FPS: avg %3.1f low %3.1f", OSD::get_average_fps(),
                  OSD::get_lowest_fps());
    EXPECT_EQ(OSD::get_fps_text(), expected);
}
