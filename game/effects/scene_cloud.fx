// Drifting cloud shadows over the painted scene: the noise texture projected
// onto the background's world positions.
#include "adventure_quad.fxh"
#include "adventure_depth.fxh"

sampler2D p_source_texture { filter = linear; mip_filter = none; address = wrap; };
mat4 projection_to_light = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1};
vec2 back_plane__back_sub_front_plane = {1, 1};
float front_plane = 0;

glsl fragment cloud_fs
{
    in vec2 uv;
    out vec4 colour;
    void main()
    {
        vec4 clip = vec4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.0, 1.0);
        // The background's point in clip space: its depth between the planes
        // gives w and, through the camera's projection, z = depth * back.
        float depth = background_depth(clip);
        float w = front_plane + depth * back_plane__back_sub_front_plane.y;
        vec4 world = projection_to_light * vec4(clip.xy * w, depth * back_plane__back_sub_front_plane.x, w);
        float shade = texture(p_source_texture, world.xy).r;
        colour = vec4(vec3(0.85 + 0.15 * shade), 1.0);
    }
}

technique scene_cloud
{
    pass p0
    {
        vertex = quad_vs; fragment = cloud_fs; depth_test = false; depth_write = false; cull = none;
        blend = true; blend_src = dest_colour; blend_dst = zero;
    }
}
