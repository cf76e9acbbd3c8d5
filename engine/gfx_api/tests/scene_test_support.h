#pragma once

#include "core/system_info.h"
#include "filesystem_provider.h"
#include "hub/game_hub.h"
#include "pictures/dds_image.h"
#include "render/adventure_render.h"
#include "resources.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Scenes, sprites and pictures made for tests: the game hub on a hidden
// window with the demo's effects, and a folder of generated resources.
namespace scene_test {

// A DXT1 block of one colour: four-colour (opaque) when c0 > c1, else a
// three-colour block whose texels are all index `index` (3: transparent).
inline std::vector<uint8_t> dxt1_block(uint16_t c0, uint16_t c1, int index = 0)
{
    const uint8_t bits = static_cast<uint8_t>(index | index << 2 | index << 4 | index << 6);
    return {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8), bits, bits, bits, bits};
}

inline std::string encode(Pixel_format format, int width, int height, const std::vector<uint8_t>& texels)
{
    Dds_image image;
    image.format = format;
    image.kind = Texture_kind::PLAIN;
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    image.levels = 1;
    Dds_surface surface;
    surface.size = texels.size();
    surface.data = texels.data();
    image.surfaces.push_back(surface);
    return encode_dds(image);
}

// A DXT1 picture whose 4 x 4 blocks come from `block(bx, by)`.
inline std::string dxt1_picture(int width, int height,
                                const std::function<std::vector<uint8_t>(int, int)>& block)
{
    std::vector<uint8_t> texels;
    for (int by = 0; by < (height + 3) / 4; ++by)
        for (int bx = 0; bx < (width + 3) / 4; ++bx)
        {
            const std::vector<uint8_t> b = block(bx, by);
            texels.insert(texels.end(), b.begin(), b.end());
        }
    return encode(Pixel_format::DXT1, width, height, texels);
}

// An opaque DXT1 picture of one 5-6-5 colour.
inline std::string dxt1_solid(int width, int height, uint16_t colour = 0xF800)
{
    // Index 0 is c0 whichever mode the block is in.
    const uint16_t c1 = colour ? uint16_t(colour - 1) : 0;
    return dxt1_picture(width, height, [&](int, int) { return dxt1_block(colour, c1); });
}

// A 16-bit depth picture whose words come from `word(x, y)`.
inline std::string depth_picture(int width, int height, const std::function<uint16_t(int, int)>& word)
{
    std::vector<uint8_t> texels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint16_t w = word(x, y);
            texels.push_back(uint8_t(w));
            texels.push_back(uint8_t(w >> 8));
        }
    return encode(Pixel_format::R5G6B5, width, height, texels);
}

inline std::string depth_flat(int width, int height, float depth)
{
    const uint16_t word = static_cast<uint16_t>(depth * 65535.0f);
    return depth_picture(width, height, [=](int, int) { return word; });
}

// The text of a ".sprite" manifest with the given keys (empty values are
// left out).
inline std::string sprite_manifest(const std::string& type, int width, int height, const std::string& extra = "")
{
    return "[sprite]\ntype=" + type + "\nwidth=" + std::to_string(width) + "\nheight=" + std::to_string(height) +
           "\n" + extra;
}

// The game hub on a hidden window with the demo's effects, plus a folder of
// test resources; the renderer is up to each test.
class Hub_test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* home = std::getenv("XDG_DATA_HOME");
        m_previous_home = home ? home : "";
        setenv("XDG_DATA_HOME", m_home.path().c_str(), 1);
        Resources::init_instance(false);
        m_game = std::make_unique<Filesystem_provider>(std::string(ENGINE_SOURCE_DIR) + "/game");
        m_provider = std::make_unique<Filesystem_provider>(m_data.path());
        Resources::get_instance()->add_resource_provider(m_game.get());
        Resources::get_instance()->add_resource_provider(m_provider.get());
        ASSERT_NE(Game_hub::init_instance("scenetest", Host_window(), false), nullptr);
    }

    void TearDown() override
    {
        if (Adventure_render::has_instance())
            Adventure_render::release();
        if (Game_hub::is_initialized())
            Game_hub::release();
        Resources::get_instance()->remove_resource_provider(m_provider.get());
        Resources::get_instance()->remove_resource_provider(m_game.get());
        Resources::release();
        setenv("XDG_DATA_HOME", m_previous_home.c_str(), 1);
    }

    void add_resource(const std::string& name, const std::string& content)
    {
        const std::string root = m_data.path();
        for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
            mkdir((root + "/" + name.substr(0, slash)).c_str(), 0755);
        ASSERT_TRUE(System_info::write_file(root + "/" + name, content)) << name;
    }

    // The hub's log so far.
    std::string log_text() const
    {
        const std::string folder = m_home.path() + "/scenetest/";
        for (const std::string& name : System_info::list_files(folder))
            if (name.find("-log-") != std::string::npos)
                return System_info::read_file(folder + name);
        return std::string();
    }

    bool log_contains(const std::string& text) const { return log_text().find(text) != std::string::npos; }

    Render_context* context() const { return Game_hub::get_instance()->get_render_context(); }

    Temp_dir m_home;
    Temp_dir m_data;
    std::unique_ptr<Filesystem_provider> m_game;
    std::unique_ptr<Filesystem_provider> m_provider;
    std::string m_previous_home;
};

} // namespace scene_test
