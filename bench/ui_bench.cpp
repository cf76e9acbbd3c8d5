// The interface's costs, each against what the layout library alone spends
// on the same work, in one process and one 1024 x 768 window:
//
// (a) one set_text on the demo's settings page, laid out, painted and sent
//     to the device through the next idle, against litehtml's layout and
//     drawing of that page into a bare cairo surface. We add only the
//     clearing and the changed rows. Aim: at most 1.2.
// (b) 300 unchanged frames with the HUD and the in-game menu over a
//     location: the layouts, paints and uploads they cause (aim: none), and
//     their frame time against the location alone (the layers are two
//     quads). Aim: at most 1.1.
// (c) 10 000 pointer moves over eight stacked windows, routed by the window
//     manager to the top one, against litehtml's on_mouse_over of that
//     document at the same points. Aim: at most 1.5.
// (d) opening each Debian HTML page in a window and painting it, against
//     litehtml's parsing, layout and drawing of its bytes. We add the checks
//     and the registry's reads. Aim: at most 1.3.
//
// Rounds alternate the measured and the baseline work so that both see the
// same machine; the medians count.
//
//   build/bin/bench_ui [game folder, default game/] [rounds, default 5]

#include "core/system_info.h"
#include "device/render_context.h"
#include "embed/window_scripting.h"
#include "embed/xul_embed.h"
#include "events/mouse_event.h"
#include "filesystem_provider.h"
#include "html/html_context.h"
#include "html/html_view.h"
#include "html/ui_document.h"
#include "hub/game_hub.h"
#include "manager/ui_statistics.h"
#include "manager/window_manager.h"
#include "resources.h"
#include "scene/scene_manager.h"
#include "temp_dir.h"
#include "tolbek4.h"
#include "widgets/ui_window.h"

#include <cairo.h>
#include <epoxy/gl.h>
#include <litehtml/litehtml.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_of(const std::function<void()>& work)
{
    const Clock::time_point start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void report(const char* what, double ours, double baseline, const char* baseline_name, double aim)
{
    std::printf("%s: %.3f ms, %s: %.3f ms, ratio %.2f (aim: at most %.1f)\n", what, ours * 1000.0, baseline_name,
                baseline * 1000.0, ours / baseline, aim);
}

// A document laid out and drawn by litehtml alone, with the interface's
// fonts and pictures but nothing else of it.
class Bare_page : public Html_container_owner
{
public:
    Bare_page(const std::string& id, int width, int height) : m_container(this, id), m_width(width), m_height(height)
    {
    }

    litehtml::element::ptr create_element(const char*, const litehtml::string_map&,
                                          const std::shared_ptr<litehtml::document>&) override
    {
        return nullptr;
    }
    void get_viewport(int& width, int& height) const override
    {
        width = m_width;
        height = m_height;
    }
    void set_title(const std::string&) override {}

    litehtml::document::ptr parse(const std::string& text)
    {
        return litehtml::document::createFromUTF8(text.c_str(), &m_container, &html_context());
    }

    void render_and_draw(const litehtml::document::ptr& document, cairo_surface_t* surface)
    {
        document->render(m_width);
        cairo_t* context = cairo_create(surface);
        litehtml::position clip(0, 0, m_width, m_height);
        document->draw(reinterpret_cast<litehtml::uint_ptr>(context), 0, 0, &clip);
        cairo_destroy(context);
        cairo_surface_flush(surface);
    }

private:
    Html_container m_container;
    int m_width;
    int m_height;
};

std::string read_resource(const std::string& id)
{
    std::string text, problem;
    Html_container::read_text(id, text, problem);
    return text;
}

// A whole pass of the main loop: the game's frame and the interface's paint.
void idle(Game_hub* hub)
{
    Event event("idle", hub);
    hub->dispatch_event(event);
}

// The interface's part of it alone.
void paint(Window_manager* manager)
{
    manager->paint_windows();
}

} // namespace

int main(int argc, char** argv)
{
    const std::string game = argc > 1 ? argv[1] : std::string(ENGINE_SOURCE_DIR) + "/game";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    Temp_dir home;
    setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    System_info::create_directory(home.path() + "/kelvara");
    System_info::write_file(home.path() + "/kelvara/kelvara.conf",
                            "[graphics]\nfullscreen=false\nwidth=1024\nheight=768\n");
    Resources::init_instance(false);
    Filesystem_provider provider(game);
    Resources::get_instance()->add_resource_provider(&provider);
    if (!Resources::get_instance()->has_resource("gui/settings.html"))
    {
        std::fprintf(stderr, "bench_ui: %s holds no gui/settings.html\n", game.c_str());
        return 1;
    }

    Tolbek4 tolbek;
    if (!tolbek.init(false))
        return 1;
    Game_hub* hub = Game_hub::get_instance();
    Window_manager* manager = Xul_embed::get_instance()->get_window_manager();
    // The start page opens without its script (no interpreter here): close it.
    for (Ui_window* window : std::vector<Ui_window*>(manager->get_windows()))
        window->destroy();

    // (a) One changed text through idle, against layout and drawing alone.
    {
        Ui_window* settings = Window_scripting::open("gui/settings.html", 252, 189, 520, 390, false);
        idle(hub);
        Bare_page bare("gui/settings.html", 520, 390);
        litehtml::document::ptr page = bare.parse(read_resource("gui/settings.html"));
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 520, 390);
        const int changes = 200;
        std::vector<double> ours, baseline;
        for (int round = 0; round < rounds; ++round)
        {
            ours.push_back(seconds_of([&] {
                for (int i = 0; i < changes; ++i)
                {
                    Window_scripting::set_text(settings, "volume_ambient_percent", i % 2 ? "41%" : "40%");
                    paint(manager);
                }
                glFinish();
            }) / changes);
            baseline.push_back(seconds_of([&] {
                for (int i = 0; i < changes; ++i)
                    bare.render_and_draw(page, surface);
            }) / changes);
        }
        cairo_surface_destroy(surface);
        report("(a) set_text on the settings page through idle", median(ours), median(baseline),
               "litehtml render+draw of the page", 1.2);
        settings->destroy();
    }

    // (b) Unchanged frames with the HUD and the menu over a location.
    {
        hub->get_scene_manager()->set_current_scene("scenes/harbour");
        Ui_window* hud = Window_scripting::open("gui/hud.html", 0, 696, 1024, 72, false);
        Ui_window* menu = Window_scripting::open("gui/menu.html", 332, 194, 360, 380, false);
        for (int i = 0; i < 60; ++i)
            idle(hub);
        glFinish();
        const int frames = 300;
        std::vector<double> with_interface, alone;
        Ui_statistics before = Ui_statistics::get();
        long layouts = 0, paints = 0, uploads = 0;
        for (int round = 0; round < rounds; ++round)
        {
            hud->show(true);
            menu->show(true);
            idle(hub);
            before = Ui_statistics::get();
            with_interface.push_back(seconds_of([&] {
                for (int i = 0; i < frames; ++i)
                {
                    idle(hub);
                    glFinish();
                }
            }) / frames);
            layouts += Ui_statistics::get().layouts - before.layouts;
            paints += Ui_statistics::get().paints - before.paints;
            uploads += Ui_statistics::get().uploads - before.uploads;
            hud->show(false);
            menu->show(false);
            alone.push_back(seconds_of([&] {
                for (int i = 0; i < frames; ++i)
                {
                    idle(hub);
                    glFinish();
                }
            }) / frames);
        }
        std::printf("(b) %d unchanged frames with the HUD and the menu, %d rounds: %ld layouts, %ld paints, "
                    "%ld rows uploaded (aim: 0)\n",
                    frames, rounds, layouts, paints, uploads);
        report("(b) frame with the HUD and the menu", median(with_interface), median(alone), "the location alone",
               1.1);
        // Play without the menu: the HUD alone over the location.
        std::vector<double> with_hud;
        alone.clear();
        for (int round = 0; round < rounds; ++round)
        {
            hud->show(true);
            with_hud.push_back(seconds_of([&] {
                for (int i = 0; i < frames; ++i)
                {
                    idle(hub);
                    glFinish();
                }
            }) / frames);
            hud->show(false);
            alone.push_back(seconds_of([&] {
                for (int i = 0; i < frames; ++i)
                {
                    idle(hub);
                    glFinish();
                }
            }) / frames);
        }
        report("(b) frame with the HUD alone", median(with_hud), median(alone), "the location alone", 1.1);
        hud->destroy();
        menu->destroy();
    }

    // (c) Pointer moves over eight stacked windows.
    {
        std::vector<Ui_window*> stack;
        for (int i = 0; i < 8; ++i)
            stack.push_back(Window_scripting::open("gui/menu.html", 332, 194, 360, 380, false));
        idle(hub);
        Ui_document* top = Html_view::of(stack.back())->get_document();
        Render_context* context = hub->get_render_context();
        std::vector<std::pair<int, int>> points;
        for (int i = 0; i < 10000; ++i)
            points.emplace_back(5 + (i * 37) % 350, 5 + (i * 53) % 370);
        std::vector<double> ours, baseline;
        for (int round = 0; round < rounds; ++round)
        {
            ours.push_back(seconds_of([&] {
                for (const auto& point : points)
                {
                    Mouse_event move("mouse_move", context, Mouse_event::NO_BUTTON_PRESSED, 332 + point.first,
                                     194 + point.second, 0.0f, false, false, false, false);
                    context->dispatch_event(move);
                }
            }));
            baseline.push_back(seconds_of([&] {
                litehtml::position::vector boxes;
                for (const auto& point : points)
                {
                    boxes.clear();
                    top->get_document()->on_mouse_over(point.first, point.second, point.first, point.second, boxes);
                }
            }));
        }
        report("(c) 10000 moves over eight stacked windows", median(ours), median(baseline),
               "litehtml on_mouse_over at the same points", 1.5);
        for (Ui_window* window : stack)
            window->destroy();
        idle(hub);
    }

    // (d) Opening the Debian pages.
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
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1024, 768);
        for (const Page& page : pages)
        {
            const std::string file = std::string(page.folder) + "/" + page.id;
            if (!System_info::file_exists(file))
            {
                std::printf("(d) %s is missing: install its package's documentation\n", file.c_str());
                continue;
            }
            Filesystem_provider folder(page.folder);
            Resources::get_instance()->add_resource_provider(&folder);
            std::vector<double> ours, baseline;
            for (int round = 0; round < rounds; ++round)
            {
                ours.push_back(seconds_of([&] {
                    Ui_window* window = Window_scripting::open(page.id, 0, 0, 1024, 768, false);
                    paint(manager);
                    window->destroy();
                }));
                baseline.push_back(seconds_of([&] {
                    Bare_page bare(page.id, 1024, 768);
                    litehtml::document::ptr document = bare.parse(System_info::read_file(file));
                    bare.render_and_draw(document, surface);
                }));
            }
            char what[256];
            std::snprintf(what, sizeof what, "(d) opening %s", page.id);
            report(what, median(ours), median(baseline), "litehtml parse+render+draw", 1.3);
            Resources::get_instance()->remove_resource_provider(&folder);
        }
        cairo_surface_destroy(surface);
    }
    return 0;
}
