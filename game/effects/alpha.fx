// Textured quad blended by its own alpha.
#include "adventure_quad.fxh"

sampler2D p_texture { filter = linear; mip_filter = none; address = clamp; };

glsl fragment alpha_fs
{
    in vec2 uv;
    out vec4 colour;
    void main() { colour = texture(p_texture, uv); }
}

technique alpha
{
    pass p0
    {
        vertex = quad_vs; fragment = alpha_fs; depth_test = false; depth_write = false; cull = none;
        blend = true; blend_src = src_alpha; blend_dst = inv_src_alpha;
    }
}
