// The colour of one texture where a second texture is opaque: depth pictures
// of sprites keyed by their colour picture's alpha. Texels are copied, not
// blended, so that depth values stay exact.
#include "adventure_quad.fxh"

sampler2D p_texture { filter = nearest; mip_filter = none; address = clamp; };
sampler2D p_alpha_key_texture { filter = nearest; mip_filter = none; address = clamp; };

glsl fragment key_fs
{
    in vec2 uv;
    out vec4 colour;
    void main()
    {
        if (texture(p_alpha_key_texture, uv).a < 0.5)
            discard;
        colour = vec4(texture(p_texture, uv).rgb, 1.0);
    }
}

technique solid_alpha_key
{
    pass p0 { vertex = quad_vs; fragment = key_fs; depth_test = false; depth_write = false; cull = none; }
}
