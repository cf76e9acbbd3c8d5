// Generated noise for model textures that ask for it (Noise_texture): one
// quad over the whole target, texture coordinates all 0, so the pattern comes
// from the position. Fractal value noise in five octaves, grey, periodic
// over the target so that the texture tiles.

glsl vertex noise_vs
{
    in vec4 a_position;
    in vec2 a_texcoord0;
    out vec2 place;
    void main()
    {
        place = a_position.xy * 0.5 + 0.5;
        gl_Position = a_position;
    }
}

glsl fragment noise_fs
{
    in vec2 place;
    out vec4 colour;

    // A value in 0..1 for a lattice point, repeating every `period` points.
    float lattice(ivec2 point, int period)
    {
        uvec2 p = uvec2((point % period + period) % period);
        uint h = p.x * 1664525u + p.y * 1013904223u + 374761393u;
        h = (h ^ (h >> 15)) * 2246822519u;
        h = (h ^ (h >> 13)) * 3266489917u;
        h ^= h >> 16;
        return float(h & 65535u) / 65535.0;
    }

    float value_noise(vec2 p, int period)
    {
        vec2 scaled = p * float(period);
        ivec2 cell = ivec2(floor(scaled));
        vec2 f = fract(scaled);
        f = f * f * (3.0 - 2.0 * f);
        float a = lattice(cell, period);
        float b = lattice(cell + ivec2(1, 0), period);
        float c = lattice(cell + ivec2(0, 1), period);
        float d = lattice(cell + ivec2(1, 1), period);
        return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
    }

    void main()
    {
        float sum = 0.0;
        float amplitude = 0.5;
        int period = 4;
        for (int octave = 0; octave < 5; ++octave)
        {
            sum += amplitude * value_noise(place, period);
            amplitude *= 0.5;
            period *= 2;
        }
        colour = vec4(vec3(sum / 0.96875), 1.0);
    }
}

technique noise
{
    pass p0 { vertex = noise_vs; fragment = noise_fs; depth_test = false; depth_write = false; cull = none; }
}
