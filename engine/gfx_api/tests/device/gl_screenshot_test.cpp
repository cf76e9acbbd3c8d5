/*
 * Checks Render_context::screenshot, which draws a frame again through the registered
 * Frame_renderer and writes it to a PNG, with an optional thumbnail. Quadrant_renderer paints a
 * known four-colour picture through draw_quad and records the flag each call gets; read_png loads
 * results with stb_image and expect_quadrants checks each pixel against its quadrant. The tests
 * cover the restored target, the absent present, sizes above and below the back buffer, missing
 * thumbnails, failures and an off-screen target twice the window's size.
 */
#include "gl_test_support.h"

#include <stb_image.h>

#include <functional>

using namespace gl_test;

namespace {

// Paints the four quadrants red, green (top) and blue, white (bottom),
// presenting as a frame would.
class Quadrant_renderer : public Frame_renderer
{
public:
    Quadrant_renderer(Render_context& context, Effect& effect, std::function<void(float, float, float, float)> quad)
        : m_context(context), m_effect(effect), m_quad(std::move(quad))
    {
    }

    void render_frame(bool with_texture_layers) override
    {
        // Records each call's flag so a test can see how often the frame was drawn and with which
        // value.
        layers.push_back(with_texture_layers);
        m_context.begin_render();
        m_context.set_render_target(nullptr);
        m_context.set_depth_buffer(nullptr);
        // Cleared to opaque black, so a pixel no quad covers would fail the colour checks.
        m_context.clear_render_target(0xff000000);
        m_context.clear_depth_buffer(1.0f);
        const float colours[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
        // Each corner is a quad's lower-left in clip space and the quad reaches 1 further in x and
        // y: {-1, 0} to {0, 1} is the top-left, red.
        const float corners[4][2] = {{-1, 0}, {0, 0}, {-1, -1}, {0, -1}};
        for (int i = 0; i < 4; ++i)
        {
            m_effect.set_float_array(m_effect.get_parameter_handle("colour"), colours[i], 4);
            m_quad(corners[i][0], corners[i][1], corners[i][0] + 1, corners[i][1] + 1);
        }
        m_context.end_render();
    }

    std::vector<bool> layers;

private:
    Render_context& m_context;
    Effect& m_effect;
    std::function<void(float, float, float, float)> m_quad;
};

struct Png
{
    int width = 0, height = 0;
    std::vector<Rgba> pixels;
    // Row-major with y = 0 at the top row, as stb_image returns it.
    Rgba at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

Png read_png(const std::string& path)
{
    Png png;
    int channels = 0;
    // Asks for 4 channels whatever the file holds; on failure an empty Png is returned, which
    // expect_quadrants rejects.
    stbi_uc* data = stbi_load(path.c_str(), &png.width, &png.height, &channels, 4);
    if (!data)
        return png;
    for (int i = 0; i < png.width * png.height; ++i)
        png.pixels.push_back(Rgba{data[i * 4], data[i * 4 + 1], data[i * 4 + 2], data[i * 4 + 3]});
    stbi_image_free(data);
    return png;
}

const Rgba k_red{255, 0, 0, 255}, k_green{0, 255, 0, 255}, k_blue{0, 0, 255, 255}, k_white{255, 255, 255, 255};

} // namespace

class Screenshots : public Gl_test
{
protected:
    void SetUp() override
    {
        Gl_test::SetUp();
        add_resource("effects/flat.fx", flat_effect("cull = none;"));
        m_effect = m_context->register_effect("flat", "effects/flat.fx");
        m_renderer = std::make_unique<Quadrant_renderer>(
            *m_context, *m_effect, [this](float x0, float y0, float x1, float y1) { draw_quad(m_effect, x0, y0, x1, y1); });
        m_context->set_frame_renderer(m_renderer.get());
    }

    void expect_quadrants(const Png& png)
    {
        ASSERT_FALSE(png.pixels.empty());
        const int w = png.width, h = png.height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // Halves split by integer division: for a width of 8, x 0 to 3 is left and 4 to 7
                // right.
                const Rgba expected = y < h / 2 ? (x < w / 2 ? k_red : k_green) : (x < w / 2 ? k_blue : k_white);
                ASSERT_EQ(png.at(x, y), expected) << "at " << x << ", " << y;
            }
    }

    Temp_dir m_out;
    Effect* m_effect = nullptr;
    std::unique_ptr<Quadrant_renderer> m_renderer;
};

TEST_F(Screenshots, the_frame_is_drawn_again_and_written_with_its_thumbnail)
{
    // A target is bound beforehand so the test can see it bound again afterwards.
    std::unique_ptr<Texture> target(m_context->create_texture(4, 4, TF_A8R8G8B8, Render_context::CTF_RENDER_TARGET));
    m_context->set_render_target(target.get());
    const int presents = presented_frames();
    const std::string name = m_out.path() + "/shot";
    // 16 x 12 is the thumbnail size checked below.
    ASSERT_TRUE(m_context->screenshot(name, k_width, k_height, 16, 12, true));
    EXPECT_EQ(presented_frames(), presents) << "the screenshot's frame is not presented";
    EXPECT_EQ(m_renderer->layers, std::vector<bool>{true});
    EXPECT_EQ(m_context->get_render_target(), target.get()) << "the target bound before is bound again";

    const Png shot = read_png(name + ".png");
    EXPECT_EQ(shot.width, k_width);
    EXPECT_EQ(shot.height, k_height);
    expect_quadrants(shot);

    const Png thumbnail = read_png(name + "_thumb.png");
    EXPECT_EQ(thumbnail.width, 16);
    EXPECT_EQ(thumbnail.height, 12);
    // Each corner pixel of the thumbnail keeps its quadrant's colour.
    EXPECT_EQ(thumbnail.at(0, 0), k_red);
    EXPECT_EQ(thumbnail.at(15, 0), k_green);
    EXPECT_EQ(thumbnail.at(0, 11), k_blue);
    EXPECT_EQ(thumbnail.at(15, 11), k_white);
}

TEST_F(Screenshots, sizes_and_thumbnails_follow_the_request)
{
    // Larger in both sides than the back buffer: drawn at that size.
    const std::string large = m_out.path() + "/large";
    // A thumbnail size of 0 x 0 asks for none.
    ASSERT_TRUE(m_context->screenshot(large, 2 * k_width, 2 * k_height, 0, 0, false));
    const Png png = read_png(large + ".png");
    EXPECT_EQ(png.width, 2 * k_width);
    expect_quadrants(png);
    EXPECT_FALSE(System_info::file_exists(large + "_thumb.png")) << "no thumbnail without its size";

    // Smaller: drawn at the back buffer's size and scaled down.
    const std::string small = m_out.path() + "/small";
    ASSERT_TRUE(m_context->screenshot(small, 32, 24, 8, 0, false));
    // Pixel (31, 0) is the top-right corner, so the scaled picture still shows green there.
    EXPECT_EQ(read_png(small + ".png").at(31, 0), k_green);
    EXPECT_FALSE(System_info::file_exists(small + "_thumb.png"));

    // Writing into a folder that does not exist fails.
    EXPECT_FALSE(m_context->screenshot(m_out.path() + "/nowhere/x", 8, 8, 0, 0, false));
    m_context->set_frame_renderer(nullptr);
    // Without a frame renderer there is nothing to draw, so screenshot returns false.
    EXPECT_FALSE(m_context->screenshot(m_out.path() + "/none", 8, 8, 0, 0, false));
}

TEST_F(Screenshots, an_off_screen_target_without_depth_buffer_is_drawn_whole)
{
    // A frame that draws first into a texture twice the window's size, as
    // the game's renderer does, before the window.
    std::unique_ptr<Texture> doubled(
        m_context->create_texture(2 * k_width, 2 * k_height, TF_A8R8G8B8, Render_context::CTF_RENDER_TARGET));
    // Ignores the flag and draws one white quad over the whole doubled target.
    struct Doubled_frame : Frame_renderer
    {
        std::function<void()> draw;
        void render_frame(bool) override { draw(); }
    } frame;
    frame.draw = [&] {
        m_context->set_render_target(doubled.get());
        m_context->set_depth_buffer(nullptr);
        m_context->clear_render_target(0xff000000);
        m_context->begin_render();
        const float white[4] = {1, 1, 1, 1};
        m_effect->set_float_array(m_effect->get_parameter_handle("colour"), white, 4);
        draw_quad(m_effect, -1, -1, 1, 1);
        m_context->end_render();
        m_context->set_render_target(nullptr);
    };
    m_context->set_frame_renderer(&frame);
    ASSERT_TRUE(m_context->screenshot(m_out.path() + "/shot", k_width, k_height, 0, 0, false));
    // The fixture's renderer is registered again, since frame goes out of scope at the end of the
    // test.
    m_context->set_frame_renderer(m_renderer.get());

    const Lock_pointer lock = doubled->lock(true);
    ASSERT_NE(lock.data, nullptr);
    EXPECT_EQ(locked_texel(lock, 0, 0), k_white);
    // Both the first and the last texel are white, so the quad covered the whole doubled target.
    EXPECT_EQ(locked_texel(lock, 2 * k_width - 1, 2 * k_height - 1), k_white)
        << "clipped to the screenshot's own buffers";
    doubled->unlock();
}
