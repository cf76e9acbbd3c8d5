// Vertex-coloured triangles blended by their alpha: the walk-map overlays.
shared mat4 g_transform_matrix = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1};

glsl vertex vcolor_vs
{
    in vec4 a_position;
    in vec4 a_colour0;
    out vec4 vertex_colour;
    void main()
    {
        vertex_colour = a_colour0;
        gl_Position = g_transform_matrix * a_position;
    }
}

glsl fragment vcolor_fs
{
    in vec4 vertex_colour;
    out vec4 colour;
    void main() { colour = vertex_colour; }
}

technique vcolor_fill_alpha
{
    pass p0
    {
        vertex = vcolor_vs; fragment = vcolor_fs; depth_write = false; cull = none;
        blend = true; blend_src = src_alpha; blend_dst = inv_src_alpha;
    }
}
