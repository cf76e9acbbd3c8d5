// Textured quad blended by its own alpha, drawn one texel to a pixel (as
// sprite tiles are): at texel centres bilinear filtering returns the texel
// itself, so reading it unfiltered draws the same picture with a quarter of
// the texel reads.
#include "adventure_quad.fxh"

sampler2D p_texture { filter = nearest; mip_filter = none; address = clamp; };

glsl fragment alpha_nearest_fs
{
    in vec2 uv;
    out vec4 colour;
    void main() { colour = texture(p_texture, uv); }
}

technique alpha_nearest
{
    pass p0
    {
        vertex = quad_vs; fragment = alpha_nearest_fs; depth_test = false; depth_write = false; cull = none;
        blend = true; blend_src = src_alpha; blend_dst = inv_src_alpha;
    }
}
