/*
 * Tests Noise_texture, which builds a grey-noise X8R8G8B8 texture from an annotation such as
 * "noise(w,h,flag)" or from a bare "w,h,flag" string and writes it, with its mip chain, to
 * noise.dds in the data folder. The fixture points XDG_DATA_HOME at a fresh temporary directory
 * and registers the noise_texture effect before each test. After the base teardown it sets the
 * variable back to the value read in SetUp, which is empty if it was unset. The tests cover texel
 * content, the DDS header and level layout, rejected parameters, the bound render target, and
 * redrawing on context_reset.
 */
#include "device/noise_texture.h"

#include "gl_test_support.h"

#include <cstring>
#include <set>

using namespace gl_test;

namespace {

// The texels of a locked X8R8G8B8 texture, as bytes B, G, R, unused.
std::vector<uint8_t> texels(Texture* texture)
{
    // Rows are copied one by one because scanline_width may be larger than width * 4; only the
    // visible bytes are kept, for example 512 of each row for a 128-wide texture. If the lock
    // fails, the result is empty and unlock still runs.
    Lock_pointer lock = texture->lock(true);
    EXPECT_NE(lock.data, nullptr);
    std::vector<uint8_t> bytes;
    if (lock.data)
        for (int y = 0; y < texture->get_height(); ++y)
        {
            const uint8_t* row = static_cast<const uint8_t*>(lock.data) + y * lock.scanline_width;
            bytes.insert(bytes.end(), row, row + texture->get_width() * 4);
        }
    texture->unlock();
    return bytes;
}

// Returns the 32-bit word at a byte offset into the file, in host byte order. A file too short for
// that offset yields 0, so the header checks fail instead of reading past the end.
uint32_t header_word(const std::string& dds, size_t offset)
{
    uint32_t word = 0;
    if (dds.size() >= offset + 4)
        std::memcpy(&word, dds.data() + offset, 4);
    return word;
}

class Noise_texture_test : public Gl_test
{
protected:
    void SetUp() override
    {
        const char* home = std::getenv("XDG_DATA_HOME");
        m_previous_home = home ? home : "";
        setenv("XDG_DATA_HOME", m_home.path().c_str(), 1);
        Gl_test::SetUp();
        add_resource("effects/noise_texture.fx",
                     System_info::read_file(ENGINE_SOURCE_DIR "/game/effects/noise_texture.fx"));
        ASSERT_NE(m_context->register_effect("noise_texture", "effects/noise_texture.fx"), nullptr);
    }

    void TearDown() override
    {
        Gl_test::TearDown();
        setenv("XDG_DATA_HOME", m_previous_home.c_str(), 1);
    }

    Temp_dir m_home;
    std::string m_previous_home;
};

} // namespace

TEST_F(Noise_texture_test, an_annotation_makes_a_drawn_texture_and_writes_it_to_the_data_folder)
{
    // 128 x 64 was chosen so that every level size in the mip chain is known.
    std::unique_ptr<Noise_texture> noise = Noise_texture::from_annotation(m_context.get(), "noise(128,64,true)");
    ASSERT_NE(noise, nullptr);
    Texture* texture = noise->get_texture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->get_width(), 128);
    EXPECT_EQ(texture->get_height(), 64);
    EXPECT_EQ(texture->get_format(), TF_X8R8G8B8);

    // Grey noise over the whole target: many different values, none
    // coloured.
    const std::vector<uint8_t> bytes = texels(texture);
    std::set<uint8_t> values;
    for (size_t i = 0; i < bytes.size(); i += 4)
    {
        // Blue, green and red must match for a texel to be grey; the fourth byte is not checked.
        ASSERT_TRUE(bytes[i] == bytes[i + 1] && bytes[i + 1] == bytes[i + 2]) << "texel " << i / 4;
        values.insert(bytes[i]);
    }
    // More than 64 distinct byte values out of 256 rules out a flat fill or a coarse pattern.
    EXPECT_GT(values.size(), 64u);

    EXPECT_EQ(Noise_texture::get_file_path(), m_home.path() + "/noise.dds");
    const std::string dds = System_info::read_file(Noise_texture::get_file_path());
    EXPECT_EQ(dds.compare(0, 4, "DDS "), 0);
    EXPECT_EQ(header_word(dds, 12), 64u) << "height";
    EXPECT_EQ(header_word(dds, 16), 128u) << "width";
    // Halving 128 x 64 down to 1 x 1 gives widths 128, 64, 32, 16, 8, 4, 2 and 1, which is 8
    // levels.
    EXPECT_EQ(header_word(dds, 28), 8u) << "mip-map levels down to 1 x 1";

    // Level 1 follows level 0: each texel the mean of a 2 x 2 block.
    ASSERT_GE(dds.size(), 128u + 128 * 64 * 4 + 64 * 32 * 4);
    // Level 0 starts after the 4-byte magic and 124-byte header, at byte 128, and its pixels are 4
    // bytes each, so only the first byte of each texel is read. Level 1 starts 128 * 64 * 4 =
    // 32768 bytes later.
    auto level0 = [&](int x, int y) { return int(uint8_t(dds[128 + (size_t(y) * 128 + size_t(x)) * 4])); };
    auto level1 = [&](int x, int y) {
        return int(uint8_t(dds[128 + 128 * 64 * 4 + (size_t(y) * 64 + size_t(x)) * 4]));
    };
    // Steps of 7 and 9 sample a spread of blocks instead of every texel.
    for (int y = 0; y < 32; y += 7)
        for (int x = 0; x < 64; x += 9)
        {
            // A rounded mean: 10, 11, 12 and 13 give (46 + 2) / 4 = 12. A tolerance of 2 allows
            // other rounding in the downsampling.
            const int mean = (level0(2 * x, 2 * y) + level0(2 * x + 1, 2 * y) + level0(2 * x, 2 * y + 1) +
                              level0(2 * x + 1, 2 * y + 1) + 2) / 4;
            EXPECT_NEAR(level1(x, y), mean, 2) << x << ", " << y;
        }
}

TEST_F(Noise_texture_test, the_render_target_is_restored_and_a_later_texture_replaces_the_file)
{
    std::unique_ptr<Texture> target(m_context->create_texture(16, 16, TF_A8R8G8B8, Render_context::CTF_RENDER_TARGET));
    m_context->set_render_target(target.get());
    // Building while a target is bound must leave that target bound, and building with none bound
    // must leave none bound.
    Noise_texture first(m_context.get(), "32,16,false");
    EXPECT_EQ(m_context->get_render_target(), target.get());
    m_context->set_render_target(nullptr);
    Noise_texture second(m_context.get(), "8,4,true");
    EXPECT_EQ(m_context->get_render_target(), nullptr);

    ASSERT_TRUE(first.is_valid() && second.is_valid());
    EXPECT_NE(first.get_texture(), second.get_texture());
    EXPECT_EQ(first.get_texture()->get_width(), 32);
    const std::string dds = System_info::read_file(Noise_texture::get_file_path());
    // The header width is 8, not 32, so the second texture overwrote the file written by the
    // first.
    EXPECT_EQ(header_word(dds, 16), 8u);
}

TEST_F(Noise_texture_test, bad_parameters_are_refused_without_a_texture)
{
    struct Case
    {
        const char* annotation;
        const char* logged;
    } cases[] = {
        {"noise(128,64)", "Assertion failed! (params.size() == 3)."},
        {"noise(128,64,true,1)", "Assertion failed! (params.size() == 3)."},
        {"noise()", "Assertion failed! (params.size() == 3)."},
        {"noise(0,64,true)", "whole numbers from 1 to 8192"},
        {"noise(-4,64,true)", "whole numbers from 1 to 8192"},
        {"noise(128,9000,true)", "whole numbers from 1 to 8192"},
        {"noise(12a,64,true)", "whole numbers from 1 to 8192"},
        {"noise(,64,true)", "whole numbers from 1 to 8192"},
        {"perlin(128,64,true)", "Assertion failed! (false)."},
    };
    // Each refused annotation must return null and log its reason: the wrong count of parameters,
    // a size outside 1..8192 or not a whole number, or a function other than noise.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.annotation);
        EXPECT_EQ(Noise_texture::from_annotation(m_context.get(), c.annotation), nullptr);
        EXPECT_TRUE(m_log.contains(c.logged));
    }
    Noise_texture direct(m_context.get(), "1,2");
    EXPECT_FALSE(direct.is_valid());
    EXPECT_EQ(direct.get_texture(), nullptr);
    // No file exists afterwards, so none of the refused inputs wrote noise.dds.
    EXPECT_FALSE(System_info::file_exists(Noise_texture::get_file_path()));
}

TEST_F(Noise_texture_test, a_context_reset_draws_it_again_and_deleting_it_stops_listening)
{
    auto noise = std::make_unique<Noise_texture>(m_context.get(), "64,32,true");
    const std::vector<uint8_t> before = texels(noise->get_texture());
    EXPECT_TRUE(m_context->has_event_listener("context_reset", noise.get()));

    // Identical texels after the reset show that the redraw reproduces the same noise, not a new
    // random pattern.
    m_context->context_reset();
    EXPECT_EQ(texels(noise->get_texture()), before);

    const Noise_texture* gone = noise.get();
    noise.reset();
    EXPECT_FALSE(m_context->has_event_listener("context_reset", gone));
    // A reset after deletion must run without reaching the destroyed object.
    m_context->context_reset();
}
