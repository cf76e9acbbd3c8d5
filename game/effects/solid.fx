// Opaque textured quad. Texels are taken unfiltered: sprite tiles are drawn
// one texel to a pixel of the doubled target (or magnified for close-ups,
// which the down-scale to the window then smooths), and depth pictures must
// not be blended across texels.
#include "adventure_quad.fxh"

mat4 g_object_to_world_matrix = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1};
vec3 g_view_position;
sampler2D p_texture { filter = nearest; mip_filter = none; address = clamp; };

glsl fragment solid_fs
{
    in vec2 uv;
    out vec4 colour;
    void main() { colour = vec4(texture(p_texture, uv).rgb, 1.0); }
}

technique solid
{
    pass p0 { vertex = quad_vs; fragment = solid_fs; depth_test = false; depth_write = false; cull = none; }
}
