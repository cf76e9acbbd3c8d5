// Particle systems: each instance slot of the template quad is placed by the
// batch's arrays, g_instance_position (x, y, z, size) and g_instance_tangent
// (the particle's x axis, age). Quads face the camera, turned within the
// screen by the particle's orientation, and are sized in world units;
// particles outside their life (age outside 0..1) shrink to nothing.
#include "adventure_quad.fxh"

vec4 g_instance_position[120];
vec4 g_instance_tangent[120];
sampler2D p_texture { filter = linear; mip_filter = none; address = clamp; };

glsl vertex particle_vs
{
    in vec2 a_position;
    in vec2 a_texcoord0;
    in float a_texcoord1;
    out vec2 uv;
    out float age;
    out vec4 clip;
    void main()
    {
        int i = int(a_texcoord1 + 0.5);
        vec4 placed = g_instance_position[i];
        vec4 tangent = g_instance_tangent[i];
        age = tangent.w;
        float size = (age < 0.0 || age > 1.0) ? 0.0 : placed.w;
        uv = a_texcoord0;

        // The transform's rows for clip x, y and w. A world step along the
        // camera's right moves clip x only, by the length of x's row across
        // the view direction (w's row); likewise for up and y.
        mat4 rows = transpose(g_transform_matrix);
        float w_length = length(rows[3].xyz);
        vec3 to_w = w_length > 1e-8 ? rows[3].xyz / w_length : vec3(0.0);
        vec3 across = rows[0].xyz - dot(rows[0].xyz, to_w) * to_w;
        vec3 upwards = rows[1].xyz - dot(rows[1].xyz, to_w) * to_w;
        float fx = length(across);
        float fy = length(upwards);
        vec2 turn = vec2(dot(tangent.xyz, across) / max(fx, 1e-8), dot(tangent.xyz, upwards) / max(fy, 1e-8));
        turn = dot(turn, turn) > 1e-8 ? normalize(turn) : vec2(1.0, 0.0);
        vec2 corner = a_position * size;
        corner = vec2(corner.x * turn.x - corner.y * turn.y, corner.x * turn.y + corner.y * turn.x);
        clip = g_transform_matrix * vec4(placed.xyz, 1.0) + vec4(corner.x * fx, corner.y * fy, 0.0, 0.0);
        gl_Position = clip;
    }
}
