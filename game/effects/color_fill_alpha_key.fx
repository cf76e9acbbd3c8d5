// A flat colour where a texture is opaque.
#include "adventure_quad.fxh"

vec4 p_color = {1, 1, 1, 1};
sampler2D p_alpha_key_texture { filter = nearest; mip_filter = none; address = clamp; };

glsl fragment fill_key_fs
{
    in vec2 uv;
    out vec4 colour;
    void main()
    {
        if (texture(p_alpha_key_texture, uv).a < 0.5)
            discard;
        colour = p_color;
    }
}

technique color_fill_alpha_key
{
    pass p0 { vertex = quad_vs; fragment = fill_key_fs; depth_test = false; depth_write = false; cull = none; }
}
