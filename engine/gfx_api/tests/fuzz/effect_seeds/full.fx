#include "nested.fxh"
// A little of everything the format has.
float weights[3] = {0.25, 0.5, 0.25} < string ui_name = "Weights"; >;
int mode = 0x2;
bool enabled = true;
mat4 world = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1};
sampler2D picture < string ResourceName = "textures/a.dds"; >
{
    filter = linear; mip_filter = none; address_u = clamp; address_v = wrap;
    border_colour = {0, 0, 0, 1}; max_anisotropy = 4;
};
samplerCube sky;
glsl vertex vs
{
    in vec3 a_position;
    in vec2 a_texcoord0;
    out vec2 uv;
    void main() { uv = a_texcoord0; gl_Position = view_projection * world * vec4(a_position, 1.0); }
}
glsl fragment fs
{
    in vec2 uv;
    out vec4 colour; /* { braces in comments } */
    void main() { colour = texture(picture, uv) * tint * twice(weights[1]); }
}
technique best < string comment = "two-sided stencil"; >
{
    requires glsl 400;
    requires extension GL_ARB_gpu_shader5;
    requires texture_units 8;
    pass 0
    {
        vertex = vs; fragment = fs;
        depth_test = true; depth_write = false; depth_func = less; depth_bias = 1; slope_depth_bias = 2;
        blend = true; blend_src = src_alpha; blend_dst = inv_src_alpha; blend_op = add;
        cull = none; colour_write = rgb;
        stencil = true; two_sided_stencil = true; stencil_ref = 1; stencil_mask = 0xff; stencil_write_mask = 0xff;
        stencil_func = always; stencil_depth_fail = incr; ccw_stencil_func = always; ccw_stencil_depth_fail = decr;
    }
}
technique fallback { pass p { vertex = vs; fragment = fs; } }
