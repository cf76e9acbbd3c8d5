// The shadow volume of one character: darkens the scene where the
// background's depth lies inside the volume and behind the shadow map.
#include "adventure_quad.fxh"
#include "adventure_depth.fxh"

mat4 projection_to_light = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1};
vec2 back_plane__back_sub_front_plane = {1, 1};
float front_plane = 0;
sampler2D p_shadow_map { filter = nearest; mip_filter = none; address = clamp; };
vec4 shadow_color = {0.5, 0.5, 0.5, 1};

glsl vertex shadows_vs
{
    in vec4 a_position;
    out vec4 clip;
    void main()
    {
        clip = g_transform_matrix * a_position;
        gl_Position = clip;
    }
}

glsl fragment shadows_fs
{
    in vec4 clip;
    out vec4 colour;
    void main()
    {
        vec2 ndc = clip.xy / clip.w;
        float w = front_plane + background_depth(clip) * back_plane__back_sub_front_plane.y;
        vec4 light = projection_to_light * vec4(ndc * w, w * back_plane__back_sub_front_plane.x /
                                                back_plane__back_sub_front_plane.y, w);
        vec3 c = texture(p_shadow_map, light.xy / light.w).rgb;
        float occluder = (floor(c.r * 31.0 + 0.5) * 2048.0 + floor(c.g * 63.0 + 0.5) * 32.0 + floor(c.b * 31.0 + 0.5)) / 65535.0;
        if (light.z / light.w <= occluder)
            discard;
        colour = shadow_color;
    }
}

technique shadows
{
    pass p0
    {
        vertex = shadows_vs; fragment = shadows_fs; depth_write = false; cull = none;
        blend = true; blend_src = dest_colour; blend_dst = zero;
    }
}
