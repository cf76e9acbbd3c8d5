// The characters' models lit from the scene's irradiance volume (nine
// spherical-harmonic coefficients per channel, folded into seven vectors).
// Hidden where the background is nearer.
#include "adventure_quad.fxh"
#include "adventure_depth.fxh"

sampler2D p_texture { filter = linear; mip_filter = none; address = clamp; };
vec4 g_irradiance_a_r;
vec4 g_irradiance_a_g;
vec4 g_irradiance_a_b;
vec4 g_irradiance_b_r;
vec4 g_irradiance_b_g;
vec4 g_irradiance_b_b;
vec4 g_irradiance_c = {0, 0, 0, 1};
mat4 g_object_to_world_matrix = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1};

glsl vertex solid_irr_vs
{
    in vec4 a_position;
    in vec3 a_normal;
    in vec2 a_texcoord0;
    out vec2 uv;
    out vec4 clip;
    out vec3 normal;
    void main()
    {
        uv = a_texcoord0;
        normal = mat3(g_object_to_world_matrix) * a_normal;
        clip = g_transform_matrix * (g_object_to_world_matrix * a_position);
        gl_Position = clip;
    }
}

glsl fragment solid_irr_fs
{
    in vec2 uv;
    in vec4 clip;
    in vec3 normal;
    out vec4 colour;
    void main()
    {
        if (scene_depth(clip.w) > background_depth(clip) + 0.0001)
            discard;
        vec4 texel = texture(p_texture, uv);
        if (dot(normal, normal) < 1e-12)
        {
            colour = texel;
            return;
        }
        vec4 n = vec4(normalize(normal), 1.0);
        vec3 linear_part = vec3(dot(g_irradiance_a_r, n), dot(g_irradiance_a_g, n), dot(g_irradiance_a_b, n));
        vec4 squares = n.xyzz * n.yzzx;
        vec3 square_part = vec3(dot(g_irradiance_b_r, squares), dot(g_irradiance_b_g, squares),
                                dot(g_irradiance_b_b, squares));
        vec3 light = linear_part + square_part + g_irradiance_c.rgb * (n.x * n.x - n.y * n.y);
        colour = vec4(texel.rgb * max(light, vec3(0.0)), texel.a);
    }
}

technique solid_irr
{
    pass p0 { vertex = solid_irr_vs; fragment = solid_irr_fs; }
}
