// Glowing particles (a flame): added to what lies under them, white-yellow
// at birth, through orange to a dim red. They show through the scene's
// glass, so only drawn things in front (characters) hide them, not the
// painted background.
#include "particles.fxh"

glsl fragment additive_fs
{
    in vec2 uv;
    in float age;
    out vec4 colour;
    void main()
    {
        if (age < 0.0 || age > 1.0)
            discard;
        vec4 texel = texture(p_texture, uv);
        vec3 tint = mix(vec3(1.0, 0.85, 0.55), vec3(0.8, 0.22, 0.04), age);
        float fade = (1.0 - age) * min(age * 8.0, 1.0);
        colour = vec4(texel.rgb * tint * (texel.a * fade), 1.0);
    }
}

technique additive
{
    pass p0
    {
        vertex = particle_vs;
        fragment = additive_fs;
        cull = none;
        depth_write = false;
        blend = true;
        blend_src = one;
        blend_dst = one;
    }
}
