#pragma once

#include "device/render_context.h"
#include "events/event.h"

#include <memory>
#include <string>

// A texture that the effect "noise_texture" paints, for a texture parameter
// of a model's effect that asks for generated noise instead of a picture
// (annotation "texture_object", e.g. noise(128,64,true)).
//
// Parameters are "width,height,flag": a size of 1 to 8192 texels each way,
// and a third value, which must be there and is not read. The texture
// (X8R8G8B8, a render target with generated mip-maps) is drawn once, with
// one quad over the whole target through every pass of the effect, and
// written to "noise.dds" in the user's data folder (the game's folder may
// be read-only). A context reset empties render targets, so it is drawn
// again on "context_reset". Whoever holds the object owns the texture: it
// goes with the object. Make and delete it on the main thread.
class Noise_texture : public Event_listener
{
public:
    static constexpr int k_max_size = 8192;

    // Draws the texture. Bad parameters or a missing effect are refused
    // (logged): the object then has no texture.
    Noise_texture(Render_context* render_context, const std::string& parameters);
    ~Noise_texture() override;

    Noise_texture(const Noise_texture&) = delete;
    Noise_texture& operator=(const Noise_texture&) = delete;

    // The object for a parameter's annotation "noise(PARAMETERS)"; null
    // (logged) for another annotation or bad parameters.
    static std::unique_ptr<Noise_texture> from_annotation(Render_context* render_context,
                                                          const std::string& annotation);

    bool is_valid() const { return m_texture != nullptr; }
    // Null when the parameters were refused.
    Texture* get_texture() const { return m_texture.get(); }
    int get_width() const { return m_width; }
    int get_height() const { return m_height; }

    // Where the texture is written: "noise.dds" in the user's data folder.
    static std::string get_file_path();

    // "context_reset": the texture's contents are gone; draws them again.
    void handle_event(Event& event) override;

private:
    bool read_parameters(const std::string& parameters);
    void render();

    Render_context* m_render_context;
    std::unique_ptr<Texture> m_texture;
    int m_width = 0;
    int m_height = 0;
    Effect* m_effect = nullptr;
    Vertex_type m_vertex_type = nullptr;
};
