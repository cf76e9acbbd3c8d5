// Stands in for "water" while characters are drawn into their shadow maps:
// water surfaces cast no shadow.
mat4 g_object_to_world_matrix = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1};

glsl vertex null_water_vs
{
    in vec4 a_position;
    void main() { gl_Position = vec4(2.0, 2.0, 2.0, 1.0); }
}

glsl fragment null_water_fs
{
    out vec4 colour;
    void main() { discard; }
}

technique null_water
{
    pass p0 { vertex = null_water_vs; fragment = null_water_fs; colour_write = none; depth_write = false; cull = none; }
}
