// Characters seen from their light, their depth written as a 5-6-5 colour
// into the shadow map.
#include "adventure_quad.fxh"

mat4 g_object_to_world_matrix = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1};

glsl vertex shadow_map_vs
{
    in vec4 a_position;
    out float depth;
    void main()
    {
        gl_Position = g_transform_matrix * (g_object_to_world_matrix * a_position);
        depth = gl_Position.z / gl_Position.w;
    }
}

glsl fragment shadow_map_fs
{
    in float depth;
    out vec4 colour;
    void main()
    {
        float word = floor(clamp(depth, 0.0, 1.0) * 65535.0);
        colour = vec4(floor(word / 2048.0) / 31.0, mod(floor(word / 32.0), 64.0) / 63.0, mod(word, 32.0) / 31.0, 1.0);
    }
}

technique shadow_map
{
    pass p0 { vertex = shadow_map_vs; fragment = shadow_map_fs; }
}
