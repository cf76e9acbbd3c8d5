// alpha_premultiplied drawn one texel to a pixel, as the user interface's
// layers are: read unfiltered, the same picture at a quarter of the reads.
#include "adventure_quad.fxh"

sampler2D p_texture { filter = nearest; mip_filter = none; address = clamp; };

glsl fragment alpha_premultiplied_nearest_fs
{
    in vec2 uv;
    out vec4 colour;
    void main() { colour = texture(p_texture, uv); }
}

technique alpha_premultiplied_nearest
{
    pass p0
    {
        vertex = quad_vs; fragment = alpha_premultiplied_nearest_fs; depth_test = false; depth_write = false; cull = none;
        blend = true; blend_src = one; blend_dst = inv_src_alpha;
    }
}
