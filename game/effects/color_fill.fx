// A flat colour, alpha included, written as it is (depth fills store depth in
// the colour channels).
#include "adventure_quad.fxh"

vec4 p_color = {1, 1, 1, 1};

glsl fragment fill_fs
{
    out vec4 colour;
    void main() { colour = p_color; }
}

technique color_fill
{
    pass p0 { vertex = quad_vs; fragment = fill_fs; depth_test = false; depth_write = false; cull = none; }
}
