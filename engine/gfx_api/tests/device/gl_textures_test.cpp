/*
 * Checks textures through the Gl_test fixture. It covers DDS loading from fixture files and from
 * files built with make, saving back, sharing one device texture among textures of one name,
 * writes through lock, lock_rect and set_texels before and after upload, refusal of bad files, and
 * loading on a worker thread. Every check goes through draw_texture, which renders one full-target
 * quad with a flat effect into a fresh render target of the texture's size and reads it back top
 * row first. Expected colours are written as RGBA, while bytes written into locked memory go in B,
 * G, R, A order.
 */
#include "dds_test_files.h"
#include "gl_test_support.h"

#include <atomic>
#include <cstring>
#include <thread>

using namespace gl_test;
using namespace dds_test;

namespace {

// Opaque colours shared by the checks below.
const Rgba k_red{255, 0, 0, 255}, k_green{0, 255, 0, 255}, k_blue{0, 0, 255, 255}, k_white{255, 255, 255, 255};

} // namespace

// Fixture with a flat effect that draws without culling, depth test or blending, so a full quad
// copies the texture straight to the target.
class Textures : public Gl_test
{
protected:
    void SetUp() override
    {
        Gl_test::SetUp();
        add_resource("effects/flat.fx", flat_effect("cull = none; depth_test = false; blend = false;"));
        m_effect = m_context->register_effect("flat", "effects/flat.fx");
    }

    // Draws the texture over a render target of its size and reads the
    // target's texels back, top row first.
    std::vector<Rgba> draw_texture(Texture* texture, int width, int height, const char* parameter = "picture")
    {
        // A fresh target for each call, so no texel from an earlier draw can remain.
        std::unique_ptr<Texture> target(
            m_context->create_texture(width, height, TF_A8R8G8B8, Render_context::CTF_RENDER_TARGET));
        m_context->set_render_target(target.get());
        // Cleared to 0, so any texel the quad misses reads as all zero.
        m_context->clear_render_target(0);
        // The texture is bound by parameter index, while "mode" is set through a handle.
        m_effect->set_texture(m_effect->get_parameter_index(parameter), texture);
        const std::string name = parameter;
        // Mode 1 for "picture", 2 for "sky", and 3 for any other name, which here is "volume".
        m_effect->set_int(m_effect->get_parameter_handle("mode"), name == "picture" ? 1 : name == "sky" ? 2 : 3);
        draw_quad(m_effect, -1, -1, 1, 1);
        // Unbinds the target so the back buffer is current before its texels are locked.
        m_context->set_render_target(nullptr);
        std::vector<Rgba> texels;
        Lock_pointer lock = target->lock(true);
        // Row-major order, index y * width + x: on 8 x 8, index 7 is top right, 56 is bottom left
        // and 63 is bottom right.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                texels.push_back(locked_texel(lock, x, y));
        target->unlock();
        return texels;
    }

    Effect* m_effect = nullptr;
};

TEST_F(Textures, dds_files_of_an_independent_writer_draw_as_written)
{
    // One file, the format it must load as, and the colours expected at its four corners.
    struct Case
    {
        const char* file;
        Texture_format format;
        Rgba quadrants[4];
    };
    // Alpha 128 and alpha 0 check that the A8R8G8B8 and DXT5 files keep their alpha.
    const Rgba translucent_green{0, 255, 0, 128}, clear_blue{0, 0, 255, 0};
    const Case cases[] = {
        {"im_a8r8g8b8_mips.dds", TF_A8R8G8B8, {k_red, translucent_green, clear_blue, k_white}},
        {"im_dxt1.dds", TF_DXT1, {k_red, k_green, k_blue, k_white}},
        {"im_dxt5.dds", TF_DXT5, {k_red, translucent_green, clear_blue, k_white}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        add_resource(std::string("textures/") + c.file, fixture(c.file));
        // Flags 0 ask for a plain load of the named resource.
        std::unique_ptr<Texture> texture(m_context->create_texture(std::string("textures/") + c.file, 0));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->get_width(), 8);
        EXPECT_EQ(texture->get_height(), 8);
        EXPECT_EQ(texture->get_format(), c.format);
        const std::vector<Rgba> texels = draw_texture(texture.get(), 8, 8);
        // Indices 0, 7, 56 and 63 are the corners, top left, top right, bottom left and bottom
        // right.
        EXPECT_EQ(texels[0], c.quadrants[0]);
        EXPECT_EQ(texels[7], c.quadrants[1]);
        EXPECT_EQ(texels[56], c.quadrants[2]);
        EXPECT_EQ(texels[63], c.quadrants[3]);
    }
}

TEST_F(Textures, every_format_and_kind_survives_the_device_and_saves_as_it_was_read)
{
    struct Case
    {
        const char* name;
        std::string file;
        const char* parameter;
    };
    // Each case is a DDS image built with make, and its sampling parameter matches its kind: "sky"
    // for cube maps and "volume" for the volume.
    const Case cases[] = {
        {"A8R8G8B8 with mip-maps", make(Pixel_format::A8R8G8B8, Texture_kind::PLAIN, 8, 4, 1, 4), "picture"},
        {"X8R8G8B8", make(Pixel_format::X8R8G8B8, Texture_kind::PLAIN, 4, 4, 1, 1), "picture"},
        {"R5G6B5 of odd width", make(Pixel_format::R5G6B5, Texture_kind::PLAIN, 5, 3, 1, 1), "picture"},
        {"DXT1", make(Pixel_format::DXT1, Texture_kind::PLAIN, 8, 8, 1, 2), "picture"},
        {"DXT3", make(Pixel_format::DXT3, Texture_kind::PLAIN, 4, 4, 1, 1), "picture"},
        {"DXT5", make(Pixel_format::DXT5, Texture_kind::PLAIN, 8, 4, 1, 1), "picture"},
        {"cube map", make(Pixel_format::A8R8G8B8, Texture_kind::CUBE, 4, 4, 1, 3), "sky"},
        {"cube map of three faces", make(Pixel_format::R5G6B5, Texture_kind::CUBE, 4, 4, 1, 1, 0x15), "sky"},
        {"volume", make(Pixel_format::A8R8G8B8, Texture_kind::VOLUME, 4, 4, 4, 3), "volume"},
    };
    // Temporary folder for the saved file; each case overwrites the same saved.dds.
    Temp_dir out;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("textures/") + c.name + ".dds";
        add_resource(name, c.file);
        std::unique_ptr<Texture> texture(m_context->create_texture(name, 0));
        ASSERT_NE(texture, nullptr);
        // Drawing puts the texture on the device.
        draw_texture(texture.get(), 4, 4, c.parameter);

        Dds_image written;
        std::string error;
        // Parses the bytes that were loaded, to learn their format, kind and face mask.
        ASSERT_TRUE(parse_dds(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(), written, error));
        // When the environment sets MESA_EXTENSION_OVERRIDE, block-compressed cases stop after
        // drawing and are not compared on saving.
        const bool expanded = is_block_compressed(written.format) && std::getenv("MESA_EXTENSION_OVERRIDE");
        if (expanded)
            continue;
        const std::string saved_path = out.path() + "/saved.dds";
        ASSERT_TRUE(texture->save_to_file(saved_path));
        // For a cube whose face mask is not 0x3f, the saved file differs from the input, so faces
        // are compared one at a time instead.
        if (written.kind == Texture_kind::CUBE && written.face_mask != 0x3f)
        {
            // The device holds all six faces; those the file lacked are black.
            Dds_image saved;
            const std::string bytes = System_info::read_file(saved_path);
            ASSERT_TRUE(parse_dds(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), saved, error));
            ASSERT_EQ(saved.surfaces.size(), 6u);
            // The file's second face lands in slot 2 of the six saved faces.
            EXPECT_EQ(std::string(saved.surfaces[2].data, saved.surfaces[2].data + saved.surfaces[2].size),
                      std::string(written.surfaces[1].data, written.surfaces[1].data + written.surfaces[1].size));
            // Saved slot 1 holds a face the file lacked, so every byte of it is zero.
            EXPECT_EQ(std::string(saved.surfaces[1].data, saved.surfaces[1].data + saved.surfaces[1].size),
                      std::string(saved.surfaces[1].size, '\0'));
        }
        else
            EXPECT_EQ(System_info::read_file(saved_path), c.file);
    }
}

TEST_F(Textures, one_name_shares_one_device_texture_among_its_holders)
{
    add_resource("textures/quad.dds", fixture("im_dxt1.dds"));
    std::unique_ptr<Texture> first(m_context->create_texture("textures/quad.dds", 0));
    std::unique_ptr<Texture> second(m_context->create_texture("textures/quad.dds", 0));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The two holders are distinct Texture objects, even though they share one device texture.
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(draw_texture(first.get(), 8, 8)[0], k_red);

    // The resource is gone: only the cache can make the third.
    System_info::delete_file(m_data.path() + "/textures/quad.dds");
    // Dropping first leaves second holding the shared texture, which still draws its bottom-right
    // white.
    first.reset();
    EXPECT_EQ(draw_texture(second.get(), 8, 8)[63], k_white);
    std::unique_ptr<Texture> third(m_context->create_texture("textures/quad.dds", 0));
    ASSERT_NE(third, nullptr);
    // Index 7 is the top-right corner, green in this file.
    EXPECT_EQ(draw_texture(third.get(), 8, 8)[7], k_green);
}

TEST_F(Textures, lock_writes_reach_the_device_and_scratch_textures_stay_in_memory)
{
    add_resource("textures/quad.dds", fixture("im_a8r8g8b8_mips.dds"));
    // The scratch flag keeps the texels in memory, where lock(true) reads the file's red at (0,
    // 0).
    std::unique_ptr<Texture> scratch(m_context->create_texture("textures/quad.dds", Render_context::CTF_SCRATCH));
    ASSERT_NE(scratch, nullptr);
    Lock_pointer read = scratch->lock(true);
    ASSERT_NE(read.data, nullptr);
    EXPECT_EQ(locked_texel(read, 0, 0), k_red);
    scratch->unlock();

    // A render target may not come from a resource: logged, loaded as usual.
    std::unique_ptr<Texture> managed(
        m_context->create_texture("textures/quad.dds", Render_context::CTF_RENDER_TARGET));
    ASSERT_NE(managed, nullptr);
    // The render-target flag on a resource load is logged through this assertion text, and the
    // load still succeeds.
    EXPECT_TRUE(m_log.contains("Assertion failed! (flags == 0 || flags == CTF_SCRATCH)."));

    std::unique_ptr<Texture> made(m_context->create_texture(2, 2, TF_A8R8G8B8, 0));
    Lock_pointer lock = made->lock(false);
    ASSERT_NE(lock.data, nullptr);
    // B, G, R, A bytes for row 0 red, green and row 1 blue, white.
    const uint8_t texels[16] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
    for (int y = 0; y < 2; ++y)
        std::memcpy(static_cast<uint8_t*>(lock.data) + y * lock.scanline_width, texels + y * 8, 8);
    made->unlock();
    std::vector<Rgba> drawn = draw_texture(made.get(), 2, 2);
    EXPECT_EQ(drawn, (std::vector<Rgba>{k_red, k_green, k_blue, k_white}));

    // Once on the device, a lock reads the device's copy back.
    lock = made->lock(false);
    EXPECT_EQ(locked_texel(lock, 1, 1), k_white);
    // Byte 0 is the blue of texel (0, 0) in B, G, R, A order.
    static_cast<uint8_t*>(lock.data)[0] = 255; // red -> magenta
    made->unlock();
    EXPECT_EQ(draw_texture(made.get(), 2, 2)[0], (Rgba{255, 0, 255, 255}));
}

TEST_F(Textures, lying_and_truncated_files_yield_no_texture)
{
    std::string lying = make(Pixel_format::A8R8G8B8, Texture_kind::PLAIN, 8, 8, 1, 1);
    // The header's HEIGHT is raised to 1000, so the declared texel data runs past the end of the
    // file.
    patch(lying, HEIGHT, 1000);
    add_resource("textures/lying.dds", lying);
    // Only the first 150 bytes of a DXT5 file.
    add_resource("textures/truncated.dds", fixture("im_dxt5.dds").substr(0, 150));
    add_resource("textures/rgb24.dds", fixture("im_r8g8b8.dds"));
    add_resource("textures/empty.dds", "");
    // Each name must give null, including "textures/missing.dds", which was never added as a
    // resource.
    for (const char* name : {"textures/lying.dds", "textures/truncated.dds", "textures/rgb24.dds",
                             "textures/empty.dds", "textures/missing.dds"})
    {
        EXPECT_EQ(m_context->create_texture(name, 0), nullptr) << name;
    }
    EXPECT_TRUE(m_log.contains("Assertion failed! (texel data within the resource)."));
    EXPECT_TRUE(m_log.contains("Assertion failed! (\"invalid dds format\")."));
    EXPECT_TRUE(m_log.contains("<log:severity>CRITICAL</log:severity>"));
}

TEST_F(Textures, the_load_worker_makes_textures_while_the_main_thread_draws)
{
    add_resource("textures/quad.dds", fixture("im_dxt1.dds"));
    add_resource("textures/other.dds", fixture("im_dxt5.dds"));
    // Set by the worker when it finishes and polled by the main thread's draw loop.
    std::atomic<bool> done{false};
    std::vector<std::unique_ptr<Texture>> made;
    // The worker alternates the two files and also makes a 4 x 4 texture of 0xff bytes (white); at
    // i = 0, 50, 100 and 150 it keeps the pair, for 8 textures in made.
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i)
        {
            std::unique_ptr<Texture> a(m_context->create_texture(i % 2 ? "textures/quad.dds" : "textures/other.dds", 0));
            std::unique_ptr<Texture> b(m_context->create_texture(4, 4, TF_A8R8G8B8, 0));
            Lock_pointer lock = b->lock(false);
            // Four rows, each one scanline width long.
            std::memset(lock.data, 0xff, size_t(lock.scanline_width) * 4);
            b->unlock();
            if (i % 50 == 0)
            {
                made.push_back(std::move(a));
                made.push_back(std::move(b));
            }
        }
        done = true;
    });
    std::unique_ptr<Texture> held(m_context->create_texture("textures/quad.dds", 0));
    // The main thread keeps processing events and drawing its held texture until the worker is
    // done.
    while (!done)
    {
        m_context->process_events(false);
        EXPECT_EQ(draw_texture(held.get(), 8, 8)[0], k_red);
    }
    worker.join();
    // One more round of events after the join, before the kept textures are drawn.
    m_context->process_events(false);
    // Pairs in made: the file texture at even indices (other.dds, since i is even at each kept
    // step) and the white 4 x 4 texture at odd ones, where index 5 is texel (1, 1).
    for (size_t i = 0; i < made.size(); i += 2)
    {
        EXPECT_EQ(draw_texture(made[i].get(), 8, 8)[63], k_white);
        EXPECT_EQ(draw_texture(made[i + 1].get(), 4, 4)[5], k_white);
    }
    made.clear();
    held.reset();
    // Every texture left the cache and the created list: a new load reads the file again.
    System_info::delete_file(m_data.path() + "/textures/quad.dds");
    EXPECT_EQ(m_context->create_texture("textures/quad.dds", 0), nullptr);
}

TEST_F(Textures, set_texels_replaces_level_zero_before_and_after_the_upload)
{
    // B, G, R, A bytes: red, green / blue, white.
    const std::vector<uint8_t> texels = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
    std::unique_ptr<Texture> made(m_context->create_texture(2, 2, TF_A8R8G8B8, 0));
    // A copy of the bytes is handed over before the texture has been drawn, and so before it is on
    // the device.
    ASSERT_TRUE(made->set_texels(std::vector<uint8_t>(texels)));
    EXPECT_EQ(draw_texture(made.get(), 2, 2), (std::vector<Rgba>{k_red, k_green, k_blue, k_white}));

    // On the device already: the device's copy changes.
    std::vector<uint8_t> magenta_first = texels;
    magenta_first[0] = 255;
    ASSERT_TRUE(made->set_texels(std::move(magenta_first)));
    EXPECT_EQ(draw_texture(made.get(), 2, 2)[0], (Rgba{255, 0, 255, 255}));

    // Bytes that are not level 0's size are refused and change nothing.
    EXPECT_FALSE(made->set_texels(std::vector<uint8_t>(15, 0)));
    EXPECT_TRUE(m_log.contains("bytes of texels cannot be set (level 0 holds 16)"));
    EXPECT_EQ(draw_texture(made.get(), 2, 2)[1], k_green);

    // A block-compressed texture takes whole blocks: one DXT1 block, white.
    std::unique_ptr<Texture> blocks(m_context->create_texture(4, 4, TF_DXT1, 0));
    ASSERT_TRUE(blocks->set_texels({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
    const Lock_pointer lock = blocks->lock(true);
    ASSERT_NE(lock.data, nullptr);
    // lock(true) reads back the block bytes as stored, starting with the first.
    EXPECT_EQ(static_cast<const uint8_t*>(lock.data)[0], 0xFF);
    blocks->unlock();
    // Index 15 is the bottom-right texel of the 4 x 4 target.
    EXPECT_EQ(draw_texture(blocks.get(), 4, 4)[15], k_white);
}

TEST_F(Textures, a_rectangle_lock_writes_only_its_rows_before_and_after_the_upload)
{
    std::unique_ptr<Texture> texture(m_context->create_texture(4, 4, TF_A8R8G8B8, 0));
    // Writes B, G, R, A bytes into the locked area row by row at the lock's scanline width,
    // starting from lock.data.
    auto fill = [](const Lock_pointer& lock, int columns, int rows, const Rgba& colour) {
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
            {
                uint8_t* texel = static_cast<uint8_t*>(lock.data) + y * lock.scanline_width + x * 4;
                texel[0] = colour.b, texel[1] = colour.g, texel[2] = colour.r, texel[3] = colour.a;
            }
    };
    // Before the first upload the rectangle lies in the kept texels.
    fill(texture->lock(false), 4, 4, k_white);
    texture->unlock();
    // A rectangle at column 1, row 1, 2 texels wide and 2 high; the red reads at indices 5 and 10
    // match that.
    Lock_pointer lock = texture->lock_rect(1, 1, 2, 2);
    ASSERT_NE(lock.data, nullptr);
    fill(lock, 2, 2, k_red);
    texture->unlock();
    std::vector<Rgba> drawn = draw_texture(texture.get(), 4, 4);
    EXPECT_EQ(drawn[0], k_white);
    EXPECT_EQ(drawn[1 * 4 + 1], k_red);
    EXPECT_EQ(drawn[2 * 4 + 2], k_red);
    EXPECT_EQ(drawn[3 * 4 + 3], k_white);

    // On the device: a rectangle of its own, uploaded alone.
    lock = texture->lock_rect(0, 3, 4, 1);
    ASSERT_NE(lock.data, nullptr);
    // 16 bytes is one full 4-texel row of 4 bytes each.
    EXPECT_EQ(lock.scanline_width, 16);
    fill(lock, 4, 1, k_green);
    texture->unlock();
    drawn = draw_texture(texture.get(), 4, 4);
    EXPECT_EQ(drawn[1 * 4 + 1], k_red);
    EXPECT_EQ(drawn[3 * 4 + 0], k_green);
    EXPECT_EQ(drawn[3 * 4 + 3], k_green);
    EXPECT_EQ(drawn[0], k_white);

    // Outside the texture, or compressed: refused.
    EXPECT_EQ(texture->lock_rect(2, 2, 3, 1).data, nullptr);
    EXPECT_EQ(texture->lock_rect(-1, 0, 1, 1).data, nullptr);
    std::unique_ptr<Texture> compressed(m_context->create_texture(8, 8, TF_DXT1, 0));
    // A block-compressed texture cannot be locked by rectangle, and the refusal is logged.
    EXPECT_EQ(compressed->lock_rect(0, 0, 4, 4).data, nullptr);
    EXPECT_TRUE(m_log.contains("cannot be locked"));
}
