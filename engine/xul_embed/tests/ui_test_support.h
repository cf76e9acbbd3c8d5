/*
 * Shared fixture and helpers for interface tests. Ui_test points XDG_DATA_HOME at a temporary home
 * and changes into a temporary game folder, writes a config for a 320 by 240 windowed display,
 * starts Resources with a provider on the game folder, lets subclasses add files through
 * prepare_game, and then starts the game hub; TearDown undoes these steps in reverse. Windows are
 * built around a Recording_client that logs each widget event and paints in one colour, and texel
 * reads the result back. The input helpers build engine mouse and key events and dispatch them on
 * the render context.
 */
#pragma once

#include "core/system_info.h"
#include "device/render_context.h"
#include "device/texture.h"
#include "embed/xul_embed.h"
#include "events/key_event.h"
#include "events/mouse_event.h"
#include "filesystem_provider.h"
#include "hub/game_hub.h"
#include "manager/window_manager.h"
#include "render/texture_layer.h"
#include "resources.h"
#include "temp_dir.h"
#include "widgets/ui_window.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace ui_test {

// Has an equality operator and a stream operator, so gtest can compare colours and print them on
// failure.
struct Rgba
{
    int r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

inline std::ostream& operator<<(std::ostream& out, const Rgba& c)
{
    return out << "rgba(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// Creates each parent folder in turn: for "uitest/uitest.conf" it makes root/uitest before
// writing. mkdir results are ignored, so folders that already exist are fine.
inline void write_file(const std::string& root, const std::string& name, const std::string& content)
{
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
        mkdir((root + "/" + name.substr(0, slash)).c_str(), 0755);
    ASSERT_TRUE(System_info::write_file(root + "/" + name, content)) << name;
}

// Records what a window tells its client; paints its invalid area in one
// colour (premultiplied ARGB as cairo takes it).
class Recording_client : public Widget_client
{
public:
    explicit Recording_client(double r = 1, double g = 0, double b = 0, double a = 1) : m_r(r), m_g(g), m_b(b), m_a(a)
    {
    }

    // Every event is logged and copied into `last`. A paint also records the extents of the
    // invalid region and fills the context with the client's colour. Every event is answered with
    // WIDGET_CONSUME.
    Widget_status handle_widget_event(Widget_event& event) override
    {
        messages.push_back(event.message);
        last = event;
        if (event.message == WIDGET_PAINT)
        {
            ++paints;
            cairo_region_get_extents(event.region, &painted);
            cairo_set_source_rgba(event.context, m_r, m_g, m_b, m_a);
            cairo_paint(event.context);
        }
        return WIDGET_CONSUME;
    }

    std::vector<int> messages;
    int paints = 0;
    cairo_rectangle_int_t painted{0, 0, 0, 0}; // extents of the last paint's region
    // Starts as a create message with no context, so checks made before any event compare against
    // that.
    Widget_event last{WIDGET_CREATE, nullptr};

private:
    double m_r, m_g, m_b, m_a;
};

// A game folder as working directory with its own user data folder, the
// game hub made with the interface (a small window, drawn off screen), and
// helpers to feed it input as the render context does.
class Ui_test : public ::testing::Test
{
protected:
    static constexpr int k_width = 320;
    static constexpr int k_height = 240;

    // The working directory and home are changed before the config is written and the hub starts,
    // because the hub is created under the name "uitest" and its config is written to
    // uitest/uitest.conf in the temporary home. If getcwd fails, "." is remembered instead. The
    // provider is registered before prepare_game, whose files it then serves.
    void SetUp() override
    {
        const char* home = std::getenv("XDG_DATA_HOME");
        m_previous_home = home ? home : "";
        setenv("XDG_DATA_HOME", m_home.path().c_str(), 1);
        char cwd[4096];
        m_previous_directory = getcwd(cwd, sizeof cwd) ? cwd : ".";
        ASSERT_EQ(chdir(m_game.path().c_str()), 0);
        write_file(m_home.path(), "uitest/uitest.conf",
                   "[graphics]\nfullscreen=false\nwidth=" + std::to_string(k_width) +
                       "\nheight=" + std::to_string(k_height) + "\n");
        Resources::init_instance(false);
        m_provider = std::make_unique<Filesystem_provider>(m_game.path());
        Resources::get_instance()->add_resource_provider(m_provider.get());
        prepare_game();
        m_hub = Game_hub::init_instance("uitest");
        ASSERT_NE(m_hub, nullptr);
    }

    // Windows are released while the hub still exists. The provider, owned by this fixture, is
    // removed before Resources is released. Finally the directory and home are restored; a home
    // that was unset comes back as an empty string.
    void TearDown() override
    {
        release_windows();
        if (Game_hub::is_initialized())
            Game_hub::release();
        Resources::get_instance()->remove_resource_provider(m_provider.get());
        Resources::release();
        ASSERT_EQ(chdir(m_previous_directory.c_str()), 0);
        setenv("XDG_DATA_HOME", m_previous_home.c_str(), 1);
    }

    // Resources that must exist before the hub starts (the start page).
    virtual void prepare_game() {}

    void add_resource(const std::string& name, const std::string& content) { write_file(m_game.path(), name, content); }

    Window_manager* manager() { return Xul_embed::get_instance()->get_window_manager(); }
    Render_context* context() { return m_hub->get_render_context(); }

    // Sends one "idle" event to the hub; the window tests count paints and uploads across these
    // calls.
    void idle()
    {
        Event event("idle", m_hub);
        m_hub->dispatch_event(event);
    }

    // The default button is left and the default wheel is 0.
    void mouse(const char* type, int x, int y, int button = Mouse_event::MOUSE_LEFT, float wheel = 0)
    {
        Mouse_event event(type, context(), button, x, y, wheel, false, false, false, false);
        context()->dispatch_event(event);
    }

    void click(int x, int y, int button = Mouse_event::MOUSE_LEFT)
    {
        mouse("button_down", x, y, button);
        mouse("button_up", x, y, button);
    }

    // Leave `character` empty for keys that type nothing.
    void key(const char* type, int key_code, const std::string& character = std::string(), bool shift = false)
    {
        Key_event event(type, context(), key_code, character, false, false, shift, 0);
        context()->dispatch_event(event);
    }

    // A window of `parent` (none for a top-level one) at its place and size,
    // shown.
    static Ui_window* shown_window(Ui_window* parent, int x, int y, int width, int height,
                                   std::unique_ptr<Recording_client> client, Ui_window::Type type)
    {
        // create enlarges small sizes (10 by 10 becomes 500 by 400 in the window tests) and resize
        // does not, so this resize gives the window exactly the size asked for.
        Ui_window* window = new Ui_window();
        window->create(parent, x, y, width, height, std::move(client), type);
        window->resize(x, y, width, height, false);
        window->show(true);
        return window;
    }

    // A top-level window (or popup) with a recording client, shown; the test
    // holds a reference.
    Ui_window* make_window(int x, int y, int width, int height, Recording_client** client = nullptr,
                           Ui_window::Type type = Ui_window::TOP_LEVEL)
    {
        // The raw pointer is taken before ownership of the client moves into the window.
        auto made = std::make_unique<Recording_client>();
        if (client)
            *client = made.get();
        Ui_window* window = shown_window(nullptr, x, y, width, height, std::move(made), type);
        // The extra reference keeps the object valid after destroy; release_windows drops it in
        // TearDown.
        window->add_ref();
        m_windows.push_back(window);
        return window;
    }

    // The painted texel of a window at (x, y) of its texture, as cairo wrote
    // it (premultiplied).
    static Rgba texel(Ui_window* window, int x, int y)
    {
        // Reads the pixel at y * scanline_width + x * 4. The bytes are stored blue, green, red,
        // alpha, so p[2] is red.
        Texture* texture = window->get_texture_layer()->get_texture();
        const Lock_pointer lock = texture->lock(true);
        const uint8_t* p = static_cast<const uint8_t*>(lock.data) + y * lock.scanline_width + x * 4;
        const Rgba colour{p[2], p[1], p[0], p[3]};
        texture->unlock();
        return colour;
    }

    // Only windows made with make_window are listed; windows from shown_window alone are not
    // released here.
    void release_windows()
    {
        for (Ui_window* window : m_windows)
            window->release();
        m_windows.clear();
    }

    Temp_dir m_home;
    Temp_dir m_game;
    std::unique_ptr<Filesystem_provider> m_provider;
    std::string m_previous_home;
    std::string m_previous_directory;
    Game_hub* m_hub = nullptr;
    std::vector<Ui_window*> m_windows;
};

} // namespace ui_test
