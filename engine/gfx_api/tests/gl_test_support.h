#pragma once

#include "core/system_info.h"
#include "device/render_context.h"
#include "filesystem_provider.h"
#include "log_capture.h"
#include "resources.h"
#include "temp_dir.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gl_test {

// How many frames the engine has presented in this process.
int presented_frames();

// Writes a file below `root`, making its folders.
inline void write_file(const std::string& root, const std::string& name, const std::string& content)
{
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
        mkdir((root + "/" + name.substr(0, slash)).c_str(), 0755);
    ASSERT_TRUE(System_info::write_file(root + "/" + name, content)) << name;
}

struct Rgba
{
    uint8_t r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

inline std::ostream& operator<<(std::ostream& out, const Rgba& c)
{
    return out << "rgba(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

// The pixel at (x, y) of the bound framebuffer, y counted from the top.
inline Rgba read_pixel(int x, int y, int target_height)
{
    uint8_t p[4] = {};
    glReadPixels(x, target_height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return Rgba{p[0], p[1], p[2], p[3]};
}

// A colour texel of an A8R8G8B8 lock, y counted from the top.
inline Rgba locked_texel(const Lock_pointer& lock, int x, int y)
{
    const uint8_t* p = static_cast<const uint8_t*>(lock.data) + y * lock.scanline_width + x * 4;
    return Rgba{p[2], p[1], p[0], p[3]};
}

// Resources from a fresh folder, an initialised render context on a small
// hidden window, and the log captured.
class Gl_test : public ::testing::Test
{
protected:
    static constexpr int k_width = 64;
    static constexpr int k_height = 48;

    void SetUp() override
    {
        Resources::init_instance(false);
        m_provider = std::make_unique<Filesystem_provider>(m_data.path());
        Resources::get_instance()->add_resource_provider(m_provider.get());
        m_context = Render_context::create_render_context();
        m_context->set_fullscreen(false);
        m_context->set_visible(false);
        m_context->set_resolution(k_width, k_height);
        m_context->init();
    }

    void TearDown() override
    {
        m_context.reset();
        Resources::get_instance()->remove_resource_provider(m_provider.get());
        Resources::release();
    }

    void add_resource(const std::string& name, const std::string& content) { write_file(m_data.path(), name, content); }

    // A vertex type of a 2-D position and a texture coordinate, registered once.
    Vertex_type position_uv_type()
    {
        if (!m_context->has_vertex_type("position_uv"))
        {
            const Vertex_element elements[] = {
                {0, 0, Render_context::VET_FLOAT2, Render_context::VEA_POSITION, 0},
                {0, 8, Render_context::VET_FLOAT2, Render_context::VEA_TEXCOORD, 0},
            };
            m_context->register_vertex_type("position_uv", elements, 2);
        }
        return m_context->get_vertex_type("position_uv");
    }

    // Two triangles from (x0, y0) to (x1, y1) in clip space, y up, with
    // texture coordinates 0-1 from the top left.
    void draw_quad(Effect* effect, float x0, float y0, float x1, float y1, float z = 0.5f)
    {
        const float v[] = {x0, y1, 0, 0, x1, y1, 1, 0, x0, y0, 0, 1, x1, y0, 1, 1};
        float* vertices = static_cast<float*>(m_context->lock_vertices(position_uv_type(), 16, 4));
        ASSERT_NE(vertices, nullptr);
        std::copy(std::begin(v), std::end(v), vertices);
        m_context->unlock_vertices();
        if (effect)
            effect->set_float(effect->get_parameter_handle("depth"), z);
        const int passes = effect ? effect->begin() : 0;
        for (int pass = 0; pass < passes; ++pass)
        {
            effect->begin_pass(pass);
            m_context->draw_dynamic(Render_context::DPT_TRIANGLESTRIP, 2);
            effect->end_pass();
        }
        if (effect)
            effect->end();
    }

    Temp_dir m_data;
    Log_capture m_log;
    std::unique_ptr<Filesystem_provider> m_provider;
    std::unique_ptr<Render_context> m_context;
};

// An effect drawing at depth "depth" a flat colour ("colour"), or with
// "mode" 1, 2 or 3 the 2-D texture "picture", the cube map "sky" or the
// volume "volume", with the pass states given.
inline std::string flat_effect(const std::string& states = "", const std::string& extra = "")
{
    return "vec4 colour = {1, 0, 0, 1};\n"
           "float depth = 0.5;\n"
           "sampler2D picture { filter = nearest; mip_filter = none; address = clamp; };\n"
           "samplerCube sky;\n"
           "sampler3D volume;\n"
           "int mode = 0;\n" +
           extra +
           "glsl vertex vs {\n"
           "    in vec2 a_position;\n"
           "    in vec2 a_texcoord0;\n"
           "    out vec2 uv;\n"
           "    void main() { uv = a_texcoord0; gl_Position = vec4(a_position, depth, 1.0); }\n"
           "}\n"
           "glsl fragment fs {\n"
           "    in vec2 uv;\n"
           "    out vec4 result;\n"
           "    void main()\n"
           "    {\n"
           "        if (mode == 1) result = texture(picture, uv);\n"
           "        else if (mode == 2) result = texture(sky, vec3(uv * 2.0 - 1.0, 1.0));\n"
           "        else if (mode == 3) result = texture(volume, vec3(uv, 0.5));\n"
           "        else result = colour;\n"
           "    }\n"
           "}\n"
           "technique flat { pass p { vertex = vs; fragment = fs; " +
           states + " } }\n";
}

} // namespace gl_test
