// Particles that cover what lies behind them (smoke): blended by their
// alpha, fading in and out over their life, hidden where the painted
// background or a drawn thing is nearer.
#include "particles.fxh"
#include "adventure_depth.fxh"

glsl fragment alpha_fs
{
    in vec2 uv;
    in float age;
    in vec4 clip;
    out vec4 colour;
    void main()
    {
        if (age < 0.0 || age > 1.0)
            discard;
        if (scene_depth(clip.w) > background_depth(clip) + 0.0001)
            discard;
        vec4 texel = texture(p_texture, uv);
        float fade = (1.0 - age) * min(age * 4.0, 1.0);
        colour = vec4(texel.rgb * mix(vec3(0.45, 0.42, 0.38), vec3(0.25, 0.25, 0.27), age), texel.a * fade * 0.85);
    }
}

technique alpha
{
    pass p0
    {
        vertex = particle_vs;
        fragment = alpha_fs;
        cull = none;
        depth_write = false;
        blend = true;
        blend_src = src_alpha;
        blend_dst = inv_src_alpha;
    }
}
