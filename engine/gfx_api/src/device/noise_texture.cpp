/*
 * Builds and draws a noise render target for an effect parameter. The constructor parses width and
 * height, fetches the noise_texture effect, registers the adventure_sprite layout if it is not yet
 * known, creates the render target, draws it and saves it, and only then listens for
 * context_reset. Any early return leaves m_texture null, which is what is_valid and the destructor
 * test. render saves and restores the caller's render target around its drawing, and handle_event
 * repeats it after a reset.
 */
#include "device/noise_texture.h"

#include "core/assertion.h"
#include "core/log.h"
#include "core/string_utils.h"
#include "core/system_info.h"
#include "hub/game_hub.h"

#include <cstring>
#include <sstream>

namespace {

const char* const k_module = "noise_texture";
const char* const k_vertex_type = "adventure_sprite";
// Bytes per vertex: a float4 position (16) and a float2 coordinate (8), matching the layout
// registered in the constructor.
constexpr int k_stride = 24;

// A decimal integer and nothing else.
bool read_size(const std::string& text, int& value)
{
    std::istringstream stream(text);
    stream >> value;
    // The whole text must be consumed: "128" gives 128, while "128px", "" or "0" fail, as does
    // anything above k_max_size.
    return !text.empty() && stream && stream.peek() == std::char_traits<char>::eof() && value >= 1 &&
           value <= Noise_texture::k_max_size;
}

} // namespace

Noise_texture::Noise_texture(Render_context* render_context, const std::string& parameters)
    : m_render_context(render_context)
{
    ENGINE_ASSERT(m_render_context);
    if (!read_parameters(parameters))
        return;
    m_effect = m_render_context->get_effect("noise_texture");
    if (!m_effect)
        return;
    // The layout name is shared, so it is registered once and reused by later instances.
    if (!m_render_context->has_vertex_type(k_vertex_type))
    {
        const Vertex_element elements[] = {
            {0, 0, Render_context::VET_FLOAT4, Render_context::VEA_POSITION, 0},
            {0, 16, Render_context::VET_FLOAT2, Render_context::VEA_TEXCOORD, 0},
        };
        m_render_context->register_vertex_type(k_vertex_type, elements, 2);
    }
    m_vertex_type = m_render_context->get_vertex_type(k_vertex_type);
    m_texture.reset(m_render_context->create_texture(
        m_width, m_height, TF_X8R8G8B8, Render_context::CTF_RENDER_TARGET | Render_context::CTF_AUTOGEN_MIPMAP));
    if (!m_texture)
    {
        REFUSE(k_module, "no %d x %d render target for the noise texture", m_width, m_height);
        return;
    }
    render();
    const std::string path = get_file_path();
    if (!m_texture->save_to_file(path))
        REFUSE(k_module, "the noise texture could not be written to %s", path.c_str());
    // The listener is added only here, once m_texture exists, the same condition the destructor
    // checks before removing it.
    m_render_context->add_event_listener("context_reset", this);
}

Noise_texture::~Noise_texture()
{
    if (m_texture)
        m_render_context->remove_event_listener("context_reset", this);
}

std::unique_ptr<Noise_texture> Noise_texture::from_annotation(Render_context* render_context,
                                                              const std::string& annotation)
{
    if (annotation.compare(0, 5, "noise") != 0)
    {
        REFUSE(k_module, "Assertion failed! (false). texture_object \"%s\" is not noise(...)", annotation.c_str());
        return nullptr;
    }
    const Stringvec after_open = string_split(annotation, '(');
    // For noise(128,64,true) this yields 128,64,true for read_parameters.
    const std::string parameters = string_split(after_open.back(), ')').front();
    auto texture = std::make_unique<Noise_texture>(render_context, parameters);
    // Bad parameters, a missing effect or a failed render target all end here as null.
    if (!texture->is_valid())
        return nullptr;
    return texture;
}

bool Noise_texture::read_parameters(const std::string& parameters)
{
    const Stringvec params = string_split(parameters, ',');
    // The third value must be present but is never read.
    if (!DATA_CHECK(params.size() == 3))
        return false;
    if (!read_size(params[0], m_width) || !read_size(params[1], m_height))
    {
        REFUSE(k_module, "noise texture \"%s\": width and height must be whole numbers from 1 to %d",
               parameters.c_str(), k_max_size);
        // Both sizes are zeroed so a half-read pair is never reported.
        m_width = m_height = 0;
        return false;
    }
    return true;
}

std::string Noise_texture::get_file_path()
{
    // The folder and file name are joined with no separator added.
    const std::string folder =
        Game_hub::is_initialized() ? Game_hub::get_instance()->get_app_data_path() : System_info::get_appdata_dir();
    return folder + "noise.dds";
}

void Noise_texture::render()
{
    // All texture coordinates are 0: the effect makes its pattern from the
    // position, which runs over the whole target in clip space.
    static const float k_vertices[4][6] = {
        {-1, -1, 1, 1, 0, 0},
        {-1, 1, 1, 1, 0, 0},
        {1, -1, 1, 1, 0, 0},
        {1, 1, 1, 1, 0, 0},
    };
    // The caller's render target is put back at the end, so drawing the noise leaves a frame in
    // progress undisturbed.
    Texture* previous = m_render_context->get_render_target();
    m_render_context->set_render_target(m_texture.get());
    m_render_context->begin_render();
    const int passes = m_effect->begin();
    for (int pass = 0; pass < passes; ++pass)
    {
        m_effect->begin_pass(pass);
        // The vertices are written anew in every pass, since the locked room is valid only until
        // unlock_vertices; in strip order the four make two triangles over the whole target. A
        // failed lock skips that pass's draw but still ends the pass.
        void* vertices = m_render_context->lock_vertices(m_vertex_type, k_stride, 4);
        if (vertices)
        {
            std::memcpy(vertices, k_vertices, sizeof k_vertices);
            m_render_context->unlock_vertices();
            m_render_context->draw_dynamic(Render_context::DPT_TRIANGLESTRIP, 2);
        }
        m_effect->end_pass();
    }
    m_effect->end();
    m_render_context->end_render();
    m_render_context->set_render_target(previous);
}

void Noise_texture::handle_event(Event& event)
{
    // Redraws only a texture that exists; the file on disk is not written again.
    if (event.get_type() == "context_reset" && m_texture)
        render();
}
