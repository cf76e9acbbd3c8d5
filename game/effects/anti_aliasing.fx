// Scales the doubled picture down to the window: each window pixel samples
// the shared corner of its 2 x 2 texels, so bilinear filtering averages them.
#include "adventure_quad.fxh"

sampler2D p_source_texture { filter = linear; mip_filter = none; address = clamp; };

glsl fragment down_scale_fs
{
    in vec2 uv;
    out vec4 colour;
    void main() { colour = vec4(texture(p_source_texture, uv).rgb, 1.0); }
}

technique anti_aliasing
{
    pass p0 { vertex = quad_vs; fragment = down_scale_fs; depth_test = false; depth_write = false; cull = none; }
}
