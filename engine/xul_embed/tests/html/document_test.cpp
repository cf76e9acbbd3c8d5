/*
 * Tests documents both built directly from text and shown in windows opened through
 * Window_scripting. Direct tests build with document(), read colours with drawn() and check the
 * areas update() reports with covers(): changed text repaints only what moved, class changes
 * rebuild while keeping control values and text, bad names and values are refused with a problem,
 * and markup in values stays text. Fixture tests register resources, open windows, run idle() and
 * read texels and Ui_statistics counters to check painting, refusals, installed documentation
 * pages and frames.
 */
#include "ui_test_support.h"

#include "controls/range_control.h"
#include "controls/text_control.h"
#include "embed/window_scripting.h"
#include "html/html_view.h"
#include "html/ui_document.h"
#include "manager/ui_statistics.h"

#include <cairo.h>

using namespace ui_test;

namespace {

const char* const k_page = R"html(<html><head><style>
body { margin: 0; font-size: 16px; }
#title { height: 20px; }
.warm { background-color: #ff0000; }
.cold { background-color: #0000ff; }
#box { width: 40px; height: 40px; }
#after { height: 20px; background-color: #00ff00; }
</style></head><body>
<div id="title">Title</div>
<div id="box" class="warm"></div>
<p id="line">short</p>
<div id="after"></div>
<input type="range" id="slider" min="0" max="10" step="2" value="4">
<input type="text" id="name" value="keeper">
</body></html>)html";

// A failure is reported with the problem text but still returns null, so callers assert on the
// result before using it.
std::unique_ptr<Ui_document> document(const std::string& html, int width = 200, int height = 300)
{
    std::string problem;
    std::unique_ptr<Ui_document> made = Ui_document::from_text("gui/page.html", html, width, height, problem);
    EXPECT_TRUE(made) << problem;
    return made;
}

// The colour the document draws at (x, y), premultiplied.
Rgba drawn(Ui_document& page, int x, int y)
{
    // Each call draws the whole document into a fresh 200 x 300 surface, so (x, y) must lie inside
    // it.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 300);
    cairo_t* context = cairo_create(surface);
    page.draw(context, litehtml::position(0, 0, 200, 300));
    cairo_destroy(context);
    cairo_surface_flush(surface);
    // Cairo's ARGB32 pixel is a native 32-bit word; on a little-endian machine its bytes run B, G,
    // R, A, hence the order 2, 1, 0, 3.
    const uint8_t* p = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) + x * 4;
    const Rgba colour{p[2], p[1], p[0], p[3]};
    cairo_surface_destroy(surface);
    return colour;
}

// Right and bottom edges are excluded: an area at x 10 with width 5 covers x 10 to 14.
bool covers(const std::vector<litehtml::position>& areas, int x, int y)
{
    for (const litehtml::position& area : areas)
        if (x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height)
            return true;
    return false;
}

class Documents : public Ui_test
{
};

} // namespace

TEST(Ui_document, a_changed_text_repaints_what_it_moved_and_nothing_else)
{
    std::unique_ptr<Ui_document> page = document(k_page);
    ASSERT_TRUE(page);
    // A freshly built document has nothing pending.
    EXPECT_FALSE(page->needs_update());
    const litehtml::position box = Ui_document::area_of(page->find("box"));
    const litehtml::position after = Ui_document::area_of(page->find("after"));

    std::string problem;
    // The same lines: only the changed text.
    ASSERT_TRUE(page->set_text("line", "other", problem));
    Ui_document::Update update = page->update();
    EXPECT_FALSE(update.everything);
    EXPECT_FALSE(update.areas.empty());
    EXPECT_FALSE(covers(update.areas, box.x + 5, box.y + 5));
    EXPECT_FALSE(covers(update.areas, after.x + 5, after.y + 5));
    std::string text;
    ASSERT_TRUE(page->get_text("line", text, problem));
    EXPECT_EQ(text, "other");

    // A text that wraps onto more lines moves what follows it.
    ASSERT_TRUE(page->set_text("line", "a much longer text that needs several lines in a narrow page", problem));
    update = page->update();
    EXPECT_FALSE(update.everything);
    EXPECT_TRUE(covers(update.areas, after.x + 5, after.y + 5));
    EXPECT_FALSE(covers(update.areas, box.x + 5, box.y + 5));
    EXPECT_FALSE(page->needs_update());
    // Once updated nothing is pending, and a second update reports no areas.
    EXPECT_TRUE(page->update().empty());
}

TEST(Ui_document, changed_classes_and_attributes_take_effect_by_building_again)
{
    std::unique_ptr<Ui_document> page = document(k_page);
    ASSERT_TRUE(page);
    const litehtml::position box = Ui_document::area_of(page->find("box"));
    EXPECT_EQ(drawn(*page, box.x + 5, box.y + 5), (Rgba{255, 0, 0, 255}));
    std::string problem;
    std::string value;
    // Control state survives the building: a changed value stays.
    ASSERT_TRUE(page->set_value("slider", "9", problem));
    ASSERT_TRUE(page->get_value("slider", value, problem));
    EXPECT_EQ(value, "10");
    // A text change made before the rebuild, checked after it to have survived.
    ASSERT_TRUE(page->set_text("title", "Renamed", problem));
    // Read just before, so exactly one rebuild is charged to the class change.
    const long rebuilds = Ui_statistics::get().rebuilds;
    ASSERT_TRUE(page->set_attribute("box", "class", "cold", problem));
    ASSERT_TRUE(page->get_attribute("box", "class", value, problem));
    EXPECT_EQ(value, "cold");
    // A class change rebuilds the document, and update reports everything rather than areas.
    EXPECT_TRUE(page->update().everything);
    EXPECT_EQ(Ui_statistics::get().rebuilds, rebuilds + 1);
    EXPECT_EQ(drawn(*page, box.x + 5, box.y + 5), (Rgba{0, 0, 255, 255}));
    ASSERT_TRUE(page->get_value("slider", value, problem));
    EXPECT_EQ(value, "10");
    ASSERT_TRUE(page->get_text("title", value, problem));
    EXPECT_EQ(value, "Renamed");
}

TEST(Ui_document, refuses_missing_elements_and_bad_arguments)
{
    std::unique_ptr<Ui_document> page = document(k_page);
    ASSERT_TRUE(page);
    std::string problem, value;
    EXPECT_FALSE(page->set_text("nowhere", "x", problem));
    EXPECT_NE(problem.find("nowhere"), std::string::npos);
    EXPECT_FALSE(page->get_attribute("nowhere", "class", value, problem));
    // Names that would reach into the markup are no attribute names.
    EXPECT_FALSE(page->set_attribute("box", "class=x onclick", "y", problem));
    EXPECT_FALSE(page->set_attribute("box", "><script", "y", problem));
    // A lone 0xFF byte is not valid UTF-8.
    EXPECT_FALSE(page->set_text("line", "bad \xFF", problem));
    // #box is a div, not a control.
    EXPECT_FALSE(page->set_value("box", "1", problem));
    EXPECT_NE(problem.find("no control"), std::string::npos);
    EXPECT_FALSE(page->set_value("slider", "many", problem));
    // None of the refused calls left anything pending.
    EXPECT_FALSE(page->needs_update());
}

TEST(Ui_document, markup_in_values_stays_text)
{
    std::unique_ptr<Ui_document> page = document(k_page);
    ASSERT_TRUE(page);
    std::string problem, value;
    // Quotes and angle brackets stay text: no element with either id appears after the update, and
    // both values read back unchanged.
    ASSERT_TRUE(page->set_attribute("box", "title", "\"><div id=\"evil\">", problem));
    ASSERT_TRUE(page->set_text("line", "<div id=\"evil2\">", problem));
    page->update();
    EXPECT_EQ(page->find("evil"), nullptr);
    EXPECT_EQ(page->find("evil2"), nullptr);
    ASSERT_TRUE(page->get_attribute("box", "title", value, problem));
    EXPECT_EQ(value, "\"><div id=\"evil\">");
    ASSERT_TRUE(page->get_text("line", value, problem));
    EXPECT_EQ(value, "<div id=\"evil2\">");
}

TEST(Ui_document, scripts_are_not_run_and_their_text_not_shown)
{
    std::unique_ptr<Ui_document> page =
        document("<body style='margin:0'><script>document.write('x')</script><div id=a style='height:10px'></div>");
    ASSERT_TRUE(page);
    // The script's text takes no space, so #a stays at the top.
    EXPECT_EQ(Ui_document::area_of(page->find("a")).y, 0);
}

TEST_F(Documents, a_document_paints_into_its_window_and_repaints_only_changes)
{
    add_resource("gui/page.html", k_page);
    Ui_window* window = Window_scripting::open("gui/page.html", 10, 10, 200, 300, false);
    ASSERT_NE(window, nullptr);
    // The test's own reference keeps the window alive past destroy.
    window->add_ref();
    m_windows.push_back(window);
    idle();
    Ui_document* page = Html_view::of(window)->get_document();
    const litehtml::position box = Ui_document::area_of(page->find("box"));
    // The first idle lays out, paints and uploads; #box shows red from .warm.
    EXPECT_EQ(texel(window, box.x + 3, box.y + 3), (Rgba{255, 0, 0, 255}));

    const Ui_statistics before = Ui_statistics::get();
    // Idle frames with nothing changed must lay out, paint and upload nothing.
    for (int frame = 0; frame < 5; ++frame)
        idle();
    EXPECT_EQ(Ui_statistics::get().layouts, before.layouts);
    EXPECT_EQ(Ui_statistics::get().paints, before.paints);
    EXPECT_EQ(Ui_statistics::get().uploads, before.uploads);

    ASSERT_TRUE(Window_scripting::set_text(window, "line", "changed"));
    idle();
    EXPECT_EQ(Ui_statistics::get().layouts, before.layouts + 1);
    EXPECT_EQ(Ui_statistics::get().paints, before.paints + 1);
    // Uploads count texture rows; fewer than 60 of 300 shows only the rows around the changed
    // paragraph were sent.
    EXPECT_LT(Ui_statistics::get().uploads - before.uploads, 60);
    EXPECT_EQ(Window_scripting::get_text(window, "line"), "changed");

    Window_scripting::set_class(window, "box", "cold");
    idle();
    // The class change rebuilds and #box now shows blue.
    EXPECT_EQ(texel(window, box.x + 3, box.y + 3), (Rgba{0, 0, 255, 255}));
}

TEST_F(Documents, open_refuses_bad_documents_naming_them)
{
    // A lone 0xE9 byte is not valid UTF-8.
    add_resource("gui/latin1.html", "<p>caf\xE9</p>");
    add_resource("gui/deep.html", std::string(300 * 5, ' ').replace(0, 0, "") + [] {
        std::string deep;
        for (int i = 0; i < 300; ++i)
            deep += "<div>";
        return deep;
    }());
    add_resource("gui/tables.html", [] {
        std::string tables;
        for (int i = 0; i < 9; ++i)
            tables += "<table><tr><td>";
        return tables;
    }());
    add_resource("gui/large.html", std::string(1024 * 1024 + 10, 'x'));
    // One missing resource, an invalid encoding, 300 nested divs, 9 nested tables and a text over
    // 1 MiB; each open must fail with a problem.
    const char* refused[] = {"gui/none.html", "gui/latin1.html", "gui/deep.html", "gui/tables.html",
                             "gui/large.html"};
    const size_t windows = manager()->get_windows().size();
    for (const char* id : refused)
    {
        std::string problem;
        EXPECT_EQ(Window_scripting::open_window(id, 0, 0, 100, 100, false, problem), nullptr) << id;
        EXPECT_FALSE(problem.empty());
    }
    // A refused open leaves no window registered.
    EXPECT_EQ(manager()->get_windows().size(), windows);
}

TEST_F(Documents, debian_html_pages_open_and_paint)
{
    struct Page
    {
        const char* folder;
        const char* id;
    };
    const Page pages[] = {
        {"/usr/share/doc/libogg-dev/html", "libogg/ogg_stream_init.html"},
        {"/usr/share/doc/libvorbis-dev/html", "vorbis-fidelity.html"},
        {"/usr/share/doc/base-passwd", "users-and-groups.html"},
    };
    for (const Page& page : pages)
    {
        // Images that leave out /usr/share/doc have none of them.
        if (!System_info::file_exists(std::string(page.folder) + "/" + page.id))
            GTEST_SKIP() << page.folder << "/" << page.id << " is missing: its package's documentation is not installed";
        // The provider lives only for this pass, so it is removed again at the end of it.
        Filesystem_provider folder(page.folder);
        Resources::get_instance()->add_resource_provider(&folder);
        std::string problem;
        Ui_window* window = Window_scripting::open_window(page.id, 0, 0, 1024, 768, false, problem);
        ASSERT_NE(window, nullptr) << page.id << ": " << problem;
        idle();
        // Something was painted: not every texel is left clear.
        Texture* texture = window->get_texture_layer()->get_texture();
        // Counts texels with a non-zero alpha byte; over 1000 of the 1024 x 768 means the page
        // drew something.
        const Lock_pointer lock = texture->lock(true);
        int painted = 0;
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x)
                painted += static_cast<const uint8_t*>(lock.data)[y * lock.scanline_width + x * 4 + 3] != 0;
        texture->unlock();
        EXPECT_GT(painted, 1000) << page.id;
        window->destroy();
        Resources::get_instance()->remove_resource_provider(&folder);
    }
}

TEST_F(Documents, frames_show_their_documents_in_child_windows_and_never_themselves)
{
    add_resource("gui/framed.html",
                 "<body style='margin:0'><div style='height:100px;background-color:#00ff00'></div></body>");
    add_resource("gui/outer.html",
                 "<body style='margin:0'><iframe id='f' src='framed.html' "
                 "style='position:absolute;left:20px;top:10px;width:50px;height:30px;border:none'></iframe>"
                 "<iframe src='outer.html' style='position:absolute;left:100px;top:0;width:40px;height:40px'>"
                 "</iframe></body>");
    Ui_window* window = Window_scripting::open("gui/outer.html", 0, 0, 200, 100, false);
    ASSERT_NE(window, nullptr);
    window->add_ref();
    m_windows.push_back(window);
    idle();
    // The first child is the frame #f, the second the one framing outer.html.
    Ui_window* frame = window->get_first_child();
    ASSERT_NE(frame, nullptr);
    // On the frame's content box, inside its border.
    EXPECT_EQ(frame->get_x(), 22);
    EXPECT_EQ(frame->get_width(), 50);
    // (30, 20) lies inside the frame's area (22 to 72, 10 to 40) and shows the framed green; (10,
    // 20), left of it, stays clear.
    EXPECT_EQ(texel(window, 30, 20), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(texel(window, 10, 20), (Rgba{0, 0, 0, 0}));
    // The page framing itself gets an empty frame, not an endless chain.
    Ui_window* self = frame->get_next_sibling();
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->get_first_child(), nullptr);
    EXPECT_EQ(Html_view::of(self)->get_document(), nullptr);
    // The window releases its frames as it goes: held here, the frame can
    // still be asked.
    frame->add_ref();
    window->destroy();
    // Destroying the parent closes the frame at once, even while the test still holds it.
    EXPECT_TRUE(frame->is_destroyed());
    frame->release();
}
