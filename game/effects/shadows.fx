// The shadow volume of one character: darkens the scene where the
// background's depth lies inside the volume and behind the shadow map. Its
// triangles face inwards, so only the far side of the volume is drawn and
// each pixel is darkened once.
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
        // The background's point in clip space: its depth between the planes
        // gives w and, through the camera's projection, z = depth * back.
        vec2 ndc = clip.xy / clip.w;
        float depth = background_depth(clip);
        float w = front_plane + depth * back_plane__back_sub_front_plane.y;
        vec4 light = projection_to_light * vec4(ndc * w, depth * back_plane__back_sub_front_plane.x, w);
        vec3 c = texture(p_shadow_map, light.xy / light.w).rgb;
        float occluder = (floor(c.r * 31.0 + 0.5) * 2048.0 + floor(c.g * 63.0 + 0.5) * 32.0 + floor(c.b * 31.0 + 0.5)) / 65535.0;
        // White is the cleared map: nothing of the model lies on that ray.
        if (occluder >= 1.0 || light.z / light.w <= occluder)
            discard;
        colour = shadow_color;
    }
}

technique shadows
{
    pass p0
    {
        vertex = shadows_vs; fragment = shadows_fs; depth_write = false;
        blend = true; blend_src = dest_colour; blend_dst = zero;
    }
}
