// Writes depth only: objects that hide characters without being seen.
#include "adventure_quad.fxh"

float p_viewport_scroll = 0;
float p_viewport_scale = 1;

glsl fragment invisible_fs
{
    out vec4 colour;
    void main() { colour = vec4(0.0); }
}

technique invisible
{
    pass p0 { vertex = quad_vs; fragment = invisible_fs; colour_write = none; cull = none; }
}
