// Tests that need a real window system; they run under Xvfb.

#include "gl_test_support.h"

#include <SDL2/SDL.h>
#include <X11/Xlib.h>

using namespace gl_test;

namespace {

// Counts every event it is handed; it is registered under "context_reset", so resets counts
// context resets.
class Reset_counter : public Event_listener
{
public:
    void handle_event(Event&) override { ++resets; }
    int resets = 0;
};

} // namespace

class X11_window : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Resources are set up before the context is made, and TearDown destroys them in the
        // reverse order.
        Resources::init_instance(false);
        m_context = Render_context::create_render_context();
    }

    void TearDown() override
    {
        m_context.reset();
        Resources::release();
    }

    std::unique_ptr<Render_context> m_context;
};

TEST_F(X11_window, a_native_host_window_is_adopted_with_its_size)
{
    // Uses its own X connection to make a 200 x 150 window outside the render context.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window host = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 150, 0, 0, 0);
    XMapWindow(display, host);
    // Waits until the server has made and mapped the window before it is adopted.
    XSync(display, False);

    m_context->set_window(Host_window::from_native(host));
    m_context->set_resolution(640, 480);
    // With a host window set, the requested 640 x 480 is not taken as the size.
    EXPECT_TRUE(m_context->get_width() != 640) << "the host decides the size";
    m_context->init();
    EXPECT_EQ(m_context->get_width(), 200);
    EXPECT_EQ(m_context->get_height(), 150);
    ASSERT_NE(m_context->get_window(), nullptr);

    m_context->clear_render_target(0xff00ff00);
    // The centre of the 150-high host window reads back the green clear.
    EXPECT_EQ(read_pixel(100, 75, 150), (Rgba{0, 255, 0, 255}));
    m_context->end_render();

    // The context is released before the host window and the display it uses are destroyed.
    m_context.reset();
    XDestroyWindow(display, host);
    XCloseDisplay(display);
}

TEST_F(X11_window, an_sdl_host_window_adopted_after_init_resets_the_context)
{
    m_context->set_fullscreen(false);
    m_context->set_resolution(64, 48);
    m_context->init();
    Reset_counter counter;
    m_context->add_event_listener("context_reset", &counter);

    SDL_Window* host = SDL_CreateWindow("host", 0, 0, 120, 90, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    ASSERT_NE(host, nullptr);
    m_context->set_window(Host_window::from_sdl(host));
    // Adopting a host window after init resets the context exactly once.
    EXPECT_EQ(counter.resets, 1);
    EXPECT_EQ(m_context->get_window(), host);
    EXPECT_EQ(m_context->get_width(), 120);
    EXPECT_EQ(m_context->get_height(), 90);
    m_context->clear_render_target(0xff0000ff);
    EXPECT_EQ(read_pixel(60, 45, 90), (Rgba{0, 0, 255, 255}));

    m_context->remove_event_listener("context_reset", &counter);
    m_context.reset();
    SDL_DestroyWindow(host);
}

TEST_F(X11_window, the_mouse_position_is_read_in_window_pixels)
{
    m_context->set_fullscreen(false);
    m_context->set_resolution(64, 48);
    m_context->init();
    SDL_Window* window = static_cast<SDL_Window*>(m_context->get_window());
    int x = 0, y = 0, window_x = 0, window_y = 0;
    // Twenty rounds of events give the new window time to settle before its position is read.
    for (int i = 0; i < 20; ++i)
        m_context->process_events(true);
    SDL_GetWindowPosition(window, &window_x, &window_y);

    // Coordinates are read relative to the window's top-left corner, so (10, 5) comes back
    // unchanged.
    SDL_WarpMouseGlobal(window_x + 10, window_y + 5);
    m_context->get_mouse_position(x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 5);

    // Column 64 is one past the last column of the 64-wide window, so both coordinates read
    // -10000.
    SDL_WarpMouseGlobal(window_x + 64, window_y + 5);
    m_context->get_mouse_position(x, y);
    EXPECT_EQ(x, -10000);
    EXPECT_EQ(y, -10000);
}

TEST_F(X11_window, full_screen_takes_the_closest_display_mode)
{
    // The display offers only 1280 x 720.
    m_context->set_fullscreen(true);
    m_context->set_resolution(1000, 700);
    m_context->init();
    // 1000 x 700 is not offered, and the closest mode, 1280 x 720, is taken instead.
    EXPECT_EQ(m_context->get_width(), 1280);
    EXPECT_EQ(m_context->get_height(), 720);
    SDL_Window* window = static_cast<SDL_Window*>(m_context->get_window());
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
}
