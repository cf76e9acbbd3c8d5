// Things drawn into the painted scene with direct lights: textured quads at
// a scene depth and the characters' models. Hidden where the background is
// nearer.
#include "adventure_quad.fxh"
#include "adventure_depth.fxh"

sampler2D p_texture { filter = linear; mip_filter = none; address = clamp; };
vec3 g_light_position[8];
vec3 g_light_color[8];
int g_light_count = 1;
vec3 g_ambient_color = {0.1, 0.1, 0.1};
mat4 g_object_to_world_matrix = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1};

glsl vertex solid_dl_vs
{
    in vec4 a_position;
    in vec3 a_normal;
    in vec2 a_texcoord0;
    out vec2 uv;
    out vec4 clip;
    out vec3 world_position;
    out vec3 normal;
    void main()
    {
        uv = a_texcoord0;
        vec4 world = g_object_to_world_matrix * a_position;
        world_position = world.xyz;
        normal = mat3(g_object_to_world_matrix) * a_normal;
        clip = g_transform_matrix * world;
        gl_Position = clip;
    }
}

glsl fragment solid_dl_fs
{
    in vec2 uv;
    in vec4 clip;
    in vec3 world_position;
    in vec3 normal;
    out vec4 colour;
    void main()
    {
        if (scene_depth(clip.w) > background_depth(clip) + 0.0001)
            discard;
        vec4 texel = texture(p_texture, uv);
        // Quads carry no normal: they show their texture unlit. (A model's
        // normals may be scaled down with it, never to nothing.)
        if (dot(normal, normal) < 1e-12)
        {
            colour = texel;
            return;
        }
        vec3 n = normalize(normal);
        vec3 light = g_ambient_color;
        for (int i = 0; i < g_light_count && i < 8; ++i)
            light += g_light_color[i] * max(dot(n, normalize(g_light_position[i] - world_position)), 0.0);
        colour = vec4(texel.rgb * light, texel.a);
    }
}

technique solid_dl
{
    pass p0 { vertex = solid_dl_vs; fragment = solid_dl_fs; }
}
