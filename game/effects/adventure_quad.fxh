// Shared by the effects that draw screen-space quads of the adventure
// renderer: positions (x, y, z, w) in pixels of the current target, mapped to
// clip space by the transform the renderer sets for every effect at once.

shared mat4 g_transform_matrix = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1};

glsl vertex quad_vs
{
    in vec4 a_position;
    in vec2 a_texcoord0;
    out vec2 uv;
    void main()
    {
        uv = a_texcoord0;
        gl_Position = g_transform_matrix * a_position;
    }
}
