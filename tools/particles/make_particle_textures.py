#!/usr/bin/env python3
"""Makes the demo's particle textures: game/graphics/particles/flame.dds and
smoke.dds, 64 x 64 A8R8G8B8 pictures (white or grey, the shape in the
alpha), from seeded value noise, so the same files come out on every run.

    /usr/bin/python3 tools/particles/make_particle_textures.py [OUTPUT_DIR]

Plain Python: no packages beyond the standard library."""

import math
import os
import random
import struct
import sys

SIZE = 64
SEED = 20240611


def value_noise(seed, cells):
    """A smooth random field over the picture: random values on a
    (cells + 1)^2 lattice, joined by smoothstep-weighted bilinear blends,
    wrapping round so that no seam shows."""
    rng = random.Random(seed)
    lattice = [[rng.random() for _ in range(cells)] for _ in range(cells)]

    def at(x, y):
        fx, fy = x * cells, y * cells
        ix, iy = int(fx), int(fy)
        tx, ty = fx - ix, fy - iy
        sx, sy = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
        a = lattice[iy % cells][ix % cells]
        b = lattice[iy % cells][(ix + 1) % cells]
        c = lattice[(iy + 1) % cells][ix % cells]
        d = lattice[(iy + 1) % cells][(ix + 1) % cells]
        return (a * (1 - sx) + b * sx) * (1 - sy) + (c * (1 - sx) + d * sx) * sy

    return at


def turbulence(seed, x, y, octaves=((4, 0.5), (8, 0.3), (16, 0.2))):
    return sum(weight * value_noise(seed + i, cells)(x, y) for i, (cells, weight) in enumerate(octaves))


def flame_texel(x, y, noise):
    """A tongue of flame: round at the bottom, drawn out to a point at the
    top, brightest low in its middle, its edge broken up by noise."""
    dx = (x - 0.5) * 2.0
    dy = (y - 0.62) * 2.0
    stretch = 1.0 if dy > 0 else 0.55
    r = math.sqrt((dx / (0.55 + 0.25 * (1 + dy))) ** 2 + (dy * stretch) ** 2)
    r += 0.35 * (noise(x, y) - 0.5)
    alpha = max(0.0, 1.0 - r) ** 1.5
    core = max(0.0, 1.0 - 2.2 * r)
    grey = 0.75 + 0.25 * core
    return grey, grey, grey, alpha


def smoke_texel(x, y, noise):
    """A puff: a soft disc whose density follows the noise."""
    r = math.hypot(x - 0.5, y - 0.5) * 2.0
    disc = max(0.0, 1.0 - r) ** 1.2
    density = max(0.0, noise(x, y) * 1.6 - 0.35)
    alpha = min(1.0, disc * density)
    grey = 0.8 + 0.2 * noise(1 - x, y)
    return grey, grey, grey, alpha


def dds_a8r8g8b8(width, height, texels):
    header = struct.pack("<4sIIIIIII44x", b"DDS ", 124, 0x100F, height, width, width * 4, 0, 0)
    pixel_format = struct.pack("<IIIIIIII", 32, 0x41, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    caps = struct.pack("<IIIII", 0x1000, 0, 0, 0, 0)
    body = bytearray()
    for r, g, b, a in texels:
        body += bytes((round(b * 255), round(g * 255), round(r * 255), round(a * 255)))
    return header + pixel_format + caps + bytes(body)


def make(texel, seed):
    noise = lambda x, y: turbulence(seed, x, y)
    texels = []
    for row in range(SIZE):
        for column in range(SIZE):
            r, g, b, a = texel((column + 0.5) / SIZE, (row + 0.5) / SIZE, noise)
            texels.append(tuple(min(1.0, max(0.0, c)) for c in (r, g, b, a)))
    return dds_a8r8g8b8(SIZE, SIZE, texels)


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "game", "graphics", "particles")
    os.makedirs(out, exist_ok=True)
    for name, texel, seed in (("flame", flame_texel, SEED), ("smoke", smoke_texel, SEED + 100)):
        path = os.path.join(out, name + ".dds")
        with open(path, "wb") as f:
            f.write(make(texel, seed))
        print("make_particle_textures: " + path)


main()
