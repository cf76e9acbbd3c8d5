/*
 * Exercises the render context's targets through the Gl_test fixture. It covers texture render
 * targets against the back buffer, row order and culling, depth and stencil buffers, the dynamic
 * vertex buffer's wrap, and indexed drawing from static and dynamic buffers. Each test draws with
 * the fixture's one flat effect, setting its "colour" parameter through set_colour first. Results
 * are read back in two ways: by locking the target texture and reading texels with locked_texel,
 * or from the back buffer with read_pixel. presented_frames is sampled around end_render to count
 * presentations.
 */
#include "gl_test_support.h"

#include <cstring>

using namespace gl_test;

// Fixture that adds one flat effect culling counter-clockwise triangles and a helper that sets its
// colour.
class Render_targets : public Gl_test
{
protected:
    void SetUp() override
    {
        Gl_test::SetUp();
        // The "cull = ccw;" state is what makes the counter-clockwise quad in the winding test
        // disappear.
        add_resource("effects/flat.fx", flat_effect("cull = ccw;"));
        m_effect = m_context->register_effect("flat", "effects/flat.fx");
        // Expects begin to give 1, matching the single pass that every test draws with
        // begin_pass(0); the end closes this begin before any test opens its own.
        ASSERT_EQ(m_effect->begin(), 1);
        m_effect->end();
    }

    void set_colour(float r, float g, float b)
    {
        // Alpha is fixed at 1, which is why every colour read back here has alpha 255.
        const float colour[] = {r, g, b, 1};
        // The handle is looked up by name on each call and the four floats are set as one array.
        m_effect->set_float_array(m_effect->get_parameter_handle("colour"), colour, 4);
    }

    Effect* m_effect = nullptr;
};

TEST_F(Render_targets, back_buffer_presents_and_texture_targets_do_not)
{
    // With a width of 16, one locked row holds 16 texels of 4 bytes, which is the 64 checked
    // below.
    std::unique_ptr<Texture> target(m_context->create_texture(16, 8, TF_A8R8G8B8, Render_context::CTF_RENDER_TARGET));
    ASSERT_NE(target, nullptr);

    // Setting no target without a texture bound keeps the back buffer.
    m_context->set_render_target(nullptr);
    EXPECT_EQ(m_context->get_render_target(), nullptr);
    m_context->begin_render();
    // With the back buffer bound, this clear reads back as opaque green.
    m_context->clear_render_target(0xff00ff00);
    int presents = presented_frames();
    m_context->end_render();
    // One end_render on the back buffer presents exactly one frame.
    EXPECT_EQ(presented_frames(), presents + 1);

    m_context->begin_render();
    // The back buffer is cleared red here, and the texture is cleared afterwards; the red must
    // survive, as checked after unbinding.
    m_context->clear_render_target(0xffff0000);
    m_context->set_render_target(target.get());
    EXPECT_EQ(m_context->get_render_target(), target.get());
    // Reads back below as {0, 0, 255, 128}, so the clear value's bytes are alpha, red, green, blue
    // from the top.
    m_context->clear_render_target(0x800000ff);
    presents = presented_frames();
    m_context->end_render();
    EXPECT_EQ(presented_frames(), presents) << "no presentation while a texture is the target";

    Lock_pointer lock = target->lock(true);
    ASSERT_NE(lock.data, nullptr);
    EXPECT_EQ(lock.scanline_width, 16 * 4);
    // (15, 7) is the last texel of the 16 x 8 target, so the clear reached the whole texture.
    EXPECT_EQ(locked_texel(lock, 15, 7), (Rgba{0, 0, 255, 128}));
    target->unlock();

    m_context->set_render_target(nullptr);
    // Red shows the texture clear left the back buffer untouched.
    EXPECT_EQ(read_pixel(5, 5, k_height), (Rgba{255, 0, 0, 255})) << "the back buffer kept its own clear";
    presents = presented_frames();
    m_context->end_render();
    EXPECT_EQ(presented_frames(), presents + 1);

    // A deleted target leaves the back buffer bound.
    m_context->set_render_target(target.get());
    // Destroying the bound texture makes the context fall back to the back buffer, so
    // get_render_target gives null rather than the freed pointer.
    target.reset();
    EXPECT_EQ(m_context->get_render_target(), nullptr);
}

TEST_F(Render_targets, texture_targets_hold_their_top_row_first_and_keep_the_winding)
{
    // X8R8G8B8 has no stored alpha, so texels read back with alpha 255.
    std::unique_ptr<Texture> target(m_context->create_texture(8, 8, TF_X8R8G8B8, Render_context::CTF_RENDER_TARGET));
    m_context->set_render_target(target.get());
    m_context->clear_render_target(0xff000000);
    // The upper half of clip space, drawn clockwise on screen: kept.
    set_colour(0, 1, 0);
    // Green over y from 0 to 1, the quad the comment calls the upper half.
    draw_quad(m_effect, -1, 0, 1, 1);
    // A counter-clockwise quad over the lower half: culled.
    {
        // Four floats per vertex, x, y, u, v, as the 16-byte stride and position_uv_type take
        // them; as a strip the points run (-1,-1), (1,-1), (-1,0), (1,0).
        const float v[] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 0, 0, 1, 1, 0, 1, 1};
        // Four vertices of 16 bytes each; the pointer is written as plain floats.
        float* vertices = static_cast<float*>(m_context->lock_vertices(position_uv_type(), 16, 4));
        std::copy(std::begin(v), std::end(v), vertices);
        m_context->unlock_vertices();
        set_colour(1, 1, 1);
        m_effect->begin();
        m_effect->begin_pass(0);
        // Two triangles come from the four strip vertices.
        m_context->draw_dynamic(Render_context::DPT_TRIANGLESTRIP, 2);
        m_effect->end_pass();
        m_effect->end();
    }
    // The target is unbound before its texels are locked, as in every test here.
    m_context->set_render_target(nullptr);

    Lock_pointer lock = target->lock(true);
    // Row 0 holds the green quad drawn at the top of clip space, so texture rows are stored top
    // first.
    EXPECT_EQ(locked_texel(lock, 3, 0), (Rgba{0, 255, 0, 255})) << "row 0 is the top of the picture";
    // Row 7 keeps the black clear because the lower quad was culled.
    EXPECT_EQ(locked_texel(lock, 3, 7), (Rgba{0, 0, 0, 255})) << "the counter-clockwise quad was culled";
    target->unlock();

    // The same on the back buffer.
    m_context->clear_render_target(0xff000000);
    set_colour(0, 1, 0);
    draw_quad(m_effect, -1, 0, 1, 1);
    // Row 2 is green and a row two from the bottom is black, so the back buffer matches the
    // texture's orientation.
    EXPECT_EQ(read_pixel(3, 2, k_height), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(read_pixel(3, k_height - 2, k_height), (Rgba{0, 0, 0, 255}));
}

TEST_F(Render_targets, depth_buffers_of_each_format_test_depth_and_the_stencil_one_stencil)
{
    // Writes only the stencil: no colour, no depth writes, and every fragment replaces the stencil
    // with 1.
    add_resource("effects/stencil.fx",
                 flat_effect("cull = none; colour_write = none; depth_write = false; stencil = true; "
                             "stencil_ref = 1; stencil_func = always; stencil_pass = replace;"));
    // Draws only where the stencil equals 1; the depth test is off so the earlier quads' depths
    // cannot hide it.
    add_resource("effects/masked.fx",
                 flat_effect("cull = none; depth_test = false; stencil = true; stencil_ref = 1; "
                             "stencil_func = equal;"));
    Effect* stencil = m_context->register_effect("stencil", "effects/stencil.fx");
    Effect* masked = m_context->register_effect("masked", "effects/masked.fx");

    // Only the last format carries stencil bits, so the stencil steps run for it alone.
    const int formats[] = {Render_context::CDB_16BIT, Render_context::CDB_32BIT,
                           Render_context::CDB_24BIT_8BITSTENCIL};
    for (int format : formats)
    {
        // Failures are tagged with the format value, since the loop shares one set of checks.
        SCOPED_TRACE(format);
        std::unique_ptr<Texture> target(
            m_context->create_texture(8, 8, TF_A8R8G8B8, Render_context::CTF_RENDER_TARGET));
        // The depth buffer is made against the target texture.
        std::unique_ptr<Depth_buffer> depth(m_context->create_depth_buffer(format, target.get()));
        ASSERT_NE(depth, nullptr);
        m_context->set_render_target(target.get());
        m_context->set_depth_buffer(depth.get());
        m_context->clear_render_target(0xff000000);
        // Clearing to 1.0 lets the first quads pass the depth test everywhere.
        m_context->clear_depth_buffer(1.0f);

        // Near green first, then a far red quad over everything.
        set_colour(0, 1, 0);
        // Green covers the left half at depth 0.25; the red quad at 0.75 then fails the depth test
        // wherever green lies and fills only the right half.
        draw_quad(m_effect, -1, -1, 0, 1, 0.25f);
        set_colour(1, 0, 0);
        draw_quad(m_effect, -1, -1, 1, 1, 0.75f);

        if (format == Render_context::CDB_24BIT_8BITSTENCIL)
        {
            // Mark the top half in the stencil, then paint blue where marked.
            draw_quad(stencil, -1, 0, 1, 1);
            const float blue[] = {0, 0, 1, 1};
            masked->set_float_array(masked->get_parameter_handle("colour"), blue, 4);
            // A full-target draw that turns blue only the stencil-marked half.
            draw_quad(masked, -1, -1, 1, 1);
        }
        // The depth buffer and target are both detached before the texture is locked.
        m_context->set_depth_buffer(nullptr);
        m_context->set_render_target(nullptr);

        Lock_pointer lock = target->lock(true);
        const bool stencilled = format == Render_context::CDB_24BIT_8BITSTENCIL;
        // Texel (1, 6) is lower left (green), (6, 6) lower right (red), and (6, 1) upper right;
        // that last one is blue only for the stencil format and red otherwise.
        EXPECT_EQ(locked_texel(lock, 1, 6), (Rgba{0, 255, 0, 255})) << "the near quad stays in front";
        EXPECT_EQ(locked_texel(lock, 6, 6), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(locked_texel(lock, 6, 1), stencilled ? (Rgba{0, 0, 255, 255}) : (Rgba{255, 0, 0, 255}));
        target->unlock();
    }
}

TEST_F(Render_targets, dynamic_vertices_follow_one_another_and_wrap_with_a_discard)
{
    std::unique_ptr<Texture> target(m_context->create_texture(8, 8, TF_A8R8G8B8, Render_context::CTF_RENDER_TARGET));
    m_context->set_render_target(target.get());
    m_context->clear_render_target(0xff000000);
    // A first lock grows the buffer to 20 quads; the quads then wrap to its
    // start (discard) and follow one another (no overwrite), wrapping once
    // more halfway through.
    ASSERT_NE(m_context->lock_vertices(position_uv_type(), 16, 80), nullptr);
    m_context->unlock_vertices();
    const float colours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
    // Thirty quads, so the sequence of drawing, wrapping and drawing again runs past the buffer's
    // capacity.
    for (int n = 0; n < 30; ++n)
    {
        // i cycles through 0 to 3; x0 = -1 + 0.5 i puts each quad in its own quarter, for example
        // i = 2 covers x from 0 to 0.5.
        const int i = n % 4;
        set_colour(colours[i][0], colours[i][1], colours[i][2]);
        const float x0 = -1.0f + 0.5f * float(i);
        draw_quad(m_effect, x0, -1, x0 + 0.5f, 1);
    }
    m_context->set_render_target(nullptr);
    Lock_pointer lock = target->lock(true);
    // Column i * 2 of the 8-wide target lies inside quarter i (i = 3 gives column 6), where only
    // colour i was ever drawn.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(locked_texel(lock, i * 2, 4), (Rgba{uint8_t(colours[i][0] * 255), uint8_t(colours[i][1] * 255),
                                                      uint8_t(colours[i][2] * 255), 255}))
            << "quad " << i;
    target->unlock();
}

TEST_F(Render_targets, static_buffers_draw_indexed_from_their_streams)
{
    // Room for four vertices of 16 bytes and for six 16-bit indices.
    std::unique_ptr<Vertex_buffer> vertices(m_context->create_vertex_buffer(4 * 16));
    std::unique_ptr<Index_buffer> indices(m_context->create_index_buffer(6 * 2));
    // Corners in the order top left, top right, bottom left, bottom right, each followed by its u,
    // v.
    const float v[] = {-1, 1, 0, 0, 1, 1, 1, 0, -1, -1, 0, 1, 1, -1, 1, 1};
    std::memcpy(vertices->lock(), v, sizeof v);
    vertices->unlock();
    // Triangles 0,1,2 and 2,1,3 together cover the whole target.
    const uint16_t i[] = {0, 1, 2, 2, 1, 3};
    std::memcpy(indices->lock(), i, sizeof i);
    indices->unlock();

    // No render target is set, so this clear and draw go to the back buffer.
    m_context->clear_render_target(0xff000000);
    set_colour(1, 0, 1);
    // Stream 0 starts at offset 0 with a 16-byte stride, matching the vertex type set next.
    m_context->set_stream_source(0, vertices.get(), 0, 16);
    m_context->set_vertex_type(position_uv_type());
    m_effect->begin();
    m_effect->begin_pass(0);
    // Two triangles drawn from the six indices fill the target with magenta.
    m_context->draw_indexed(indices.get(), 0, 4, Render_context::DPT_TRIANGLELIST, 2);
    m_effect->end_pass();
    m_effect->end();
    EXPECT_EQ(read_pixel(10, 10, k_height), (Rgba{255, 0, 255, 255}));

    // Indexed drawing from the dynamic buffer: only the first triangle.
    m_context->clear_render_target(0xff000000);
    float* dynamic = static_cast<float*>(m_context->lock_vertices(position_uv_type(), 16, 4));
    std::copy(std::begin(v), std::end(v), dynamic);
    m_context->unlock_vertices();
    m_effect->begin();
    m_effect->begin_pass(0);
    // A count of 1 draws only triangle 0,1,2, the top-left half, from the vertices just locked
    // into the dynamic buffer.
    m_context->draw_dynamic_indexed(indices.get(), 0, Render_context::DPT_TRIANGLELIST, 1);
    m_effect->end_pass();
    m_effect->end();
    EXPECT_EQ(read_pixel(2, 2, k_height), (Rgba{255, 0, 255, 255}));
    // The bottom-right corner lies outside that triangle and keeps the black clear.
    EXPECT_EQ(read_pixel(k_width - 2, k_height - 2, k_height), (Rgba{0, 0, 0, 255}));
}
