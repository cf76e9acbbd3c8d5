// Render groups, texture layers and the on-screen display.

#include "recording_render.h"
#include "render/osd.h"
#include "render/render_group.h"
#include "render/texture_layer.h"
#include "scene_test_support.h"

#include <cstdio>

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
