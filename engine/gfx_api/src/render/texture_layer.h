#pragma once

#include "device/texture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One rectangle of the user interface: a texture (drawn into by the
// interface's widgets, or loaded from a resource) drawn over the scene at a
// window position. The texture may be larger than the used part (its sides
// are powers of two); `width` x `height` is what is shown.
class Texture_layer
{
public:
    // A layer with its own texture of the next powers of two of the size,
    // made with the render context's creation flags (CTF_DYNAMIC for a
    // texture drawn into often).
    Texture_layer(int x, int y, int width, int height, Texture_format format = TF_A8R8G8B8,
                  int texture_flags = 0);
    // A layer showing a texture resource at its own size; without the
    // resource (logged) the layer has no texture and size 0 x 0.
    Texture_layer(int x, int y, const std::string& texture_name);
    ~Texture_layer();

    Texture_layer(const Texture_layer&) = delete;
    Texture_layer& operator=(const Texture_layer&) = delete;

    // Keeps the texture while each side lies between the new size and its
    // next power of two; otherwise makes a new one (none for a size of 0).
    // False (logged) when a texture could not be made.
    bool resize(int width, int height, Texture_format format = TF_A8R8G8B8);
    int get_width() const { return m_width; }
    int get_height() const { return m_height; }
    int get_x_pos() const { return m_x; }
    int get_y_pos() const { return m_y; }
    void set_position(int x, int y) { m_x = x, m_y = y; }
    void set_visible(bool visible) { m_visible = visible; }
    bool get_visible() const { return m_visible; }
    Texture* get_texture() const { return m_texture.get(); }
    // The coordinates set, unless all four are -1; then the used part of the
    // texture: (0, 0, width / texture width, height / texture height).
    void get_texture_coords(float& tu1, float& tv1, float& tu2, float& tv2) const;
    void set_texture_coords(float tu1, float tv1, float tu2, float tv2);
    // Whether the texture's colours are premultiplied by their alpha (as
    // cairo draws them); such A8R8G8B8 layers blend by (1, 1 - alpha).
    void set_premultiplied(bool premultiplied) { m_premultiplied = premultiplied; }
    bool is_premultiplied() const { return m_premultiplied; }

    // What its painter knows of an A8R8G8B8 texture: every texel outside
    // [x0, x1) x [y0, y1) has all four bytes zero, so it adds nothing to
    // the picture by either blend. Holds until the texture changes in any
    // other way (its content serial moves on). An interface layer is
    // mostly empty, and on a software rasteriser blending it whole costs
    // as much as a frame's scene.
    void set_painted_area(int x0, int y0, int x1, int y1);
    // Where the layer is drawn and from which texels: all of it, or, when
    // its texels are shown one to one (the default texture coordinates)
    // and a painted area is current, only that area. False when nothing
    // would show.
    bool get_drawn_part(int& x1, int& y1, int& x2, int& y2, float& tu1, float& tv1, float& tu2, float& tv2) const;

private:
    std::unique_ptr<Texture> m_texture;
    int m_width = 0;
    int m_height = 0;
    int m_texture_flags = 0;
    bool m_visible = true;
    bool m_premultiplied = false;
    int m_x = 0;
    int m_y = 0;
    float m_tu1 = -1, m_tv1 = -1, m_tu2 = -1, m_tv2 = -1;
    struct Painted_area
    {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        uint64_t serial = 0; // 0: none learnt
    } m_painted;
};

// The ordered list of the user interface's layers, owned; drawn last in
// every frame, the first layer under the others.
class Texture_layers
{
public:
    Texture_layers() = default;
    ~Texture_layers();

    Texture_layers(const Texture_layers&) = delete;
    Texture_layers& operator=(const Texture_layers&) = delete;

    // A negative position counts as 0; one at or beyond the count appends.
    void add_texture(int position, Texture_layer* layer);
    // Removes the first occurrence, which then belongs to the caller again;
    // nothing when absent.
    void remove_texture(Texture_layer* removed);
    std::vector<Texture_layer*> get_texture_list() const { return m_layers; }
    void enable_render(bool enabled) { m_rendering_enabled = enabled; }
    bool is_rendering_enabled() const { return m_rendering_enabled; }
    // Draws the visible layers with the adventure renderer.
    void render();

private:
    std::vector<Texture_layer*> m_layers;
    bool m_rendering_enabled = true;
};
