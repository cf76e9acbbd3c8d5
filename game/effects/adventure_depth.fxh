// The background's depth image, shared by the effects that draw things into
// the scene at a depth: a fragment behind the painted background is hidden.
// The depth image stores depth 0..1 (near..far plane) as a 5-6-5 colour.

shared sampler2D g_extra_zbuffer { filter = nearest; mip_filter = none; address = clamp; };
shared vec2 g_to_zb_space__translate = {0.5, 0.5};
shared float g_w_to_zb_space__scale = 1;
shared float g_w_to_zb_space__translate = 0;

glsl common
{
    // Depth 0..1 of the background under a clip-space position.
    float background_depth(vec4 clip)
    {
        vec2 at = clip.xy / clip.w * vec2(0.5, -0.5) + g_to_zb_space__translate;
        vec3 c = texture(g_extra_zbuffer, at).rgb;
        float word = floor(c.r * 31.0 + 0.5) * 2048.0 + floor(c.g * 63.0 + 0.5) * 32.0 + floor(c.b * 31.0 + 0.5);
        return word / 65535.0;
    }

    // Depth 0..1 of a clip-space w between the planes.
    float scene_depth(float w) { return w * g_w_to_zb_space__scale + g_w_to_zb_space__translate; }
}
