// Textured quad whose colours are already multiplied by their alpha (what
// cairo draws): blended by (1, 1 - alpha), so soft edges keep their
// brightness instead of being darkened a second time.
#include "adventure_quad.fxh"

sampler2D p_texture { filter = linear; mip_filter = none; address = clamp; };

glsl fragment alpha_premultiplied_fs
{
    in vec2 uv;
    out vec4 colour;
    void main() { colour = texture(p_texture, uv); }
}

technique alpha_premultiplied
{
    pass p0
    {
        vertex = quad_vs; fragment = alpha_premultiplied_fs; depth_test = false; depth_write = false; cull = none;
        blend = true; blend_src = one; blend_dst = inv_src_alpha;
    }
}
