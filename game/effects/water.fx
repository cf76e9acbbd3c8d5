// Moving water on the painted sea: the sprite's texture with ripples that
// follow the scroll of the view, so that they stay on the painted water.
#include "adventure_quad.fxh"

float g_time = 0;
float p_viewport_scroll = 0;
float p_viewport_scale = 1;
sampler2D p_texture { filter = linear; mip_filter = none; address = clamp; };

glsl fragment water_fs
{
    in vec2 uv;
    out vec4 colour;
    void main()
    {
        float x = p_viewport_scroll + uv.x * p_viewport_scale;
        vec2 ripple = vec2(sin(x * 60.0 + g_time * 2.0), cos(uv.y * 40.0 + g_time * 1.5)) * 0.002;
        colour = texture(p_texture, uv + ripple);
    }
}

technique water
{
    pass p0
    {
        vertex = quad_vs; fragment = water_fs; depth_test = false; depth_write = false; cull = none;
        blend = true; blend_src = src_alpha; blend_dst = inv_src_alpha;
    }
}
