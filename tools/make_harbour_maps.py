#!/usr/bin/env python3
"""Draws the source pictures of the demo's harbour scene and makes its maps.

The pictures land in game/scenes/harbour/source/:
  walkable.png  8-bit grey, 240 x 140, one pixel per collision cell: white is
                walkable, black blocked (water, crates, bollards, walls).
  terrain.png   16-bit grey, 384 x 256, the whole harbour district at 10 cm a
                pixel: brightness is ground height.
Then the heightmap tool (build/bin/heightmap unless --tool says otherwise)
turns them into game/scenes/harbour/collision.area and height.dds.

Usage: tools/make_harbour_maps.py [--tool PATH] [--pictures-only]
"""

import argparse
import math
import os
import struct
import subprocess
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCENE = os.path.join(ROOT, "game", "scenes", "harbour")

WALK_WIDTH, WALK_HEIGHT = 240, 140
TERRAIN_WIDTH, TERRAIN_HEIGHT = 384, 256
# The scene's rectangle in centimetres from the terrain picture's centre.
SCENE_BORDER = (-1200, 1200, -700, 700)
CENTIMETRES_PER_PIXEL = 10

QUAY_EDGE = 52      # rows above this are water, in walk-picture rows
PIER = (150, 178)   # columns of the wooden pier reaching into the water
PIER_END = 8        # the pier's last row


def write_png(path, width, height, bits, rows):
    """A greyscale PNG of 8 or 16 bits from rows of integer samples."""
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for value in row:
            raw += struct.pack(">H", value) if bits == 16 else bytes((value,))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, bits, 0, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def walkable(x, y):
    """Whether collision cell (x, y) of the scene can be walked on."""
    on_pier = PIER[0] <= x < PIER[1] and y >= PIER_END
    if y < QUAY_EDGE and not on_pier:
        return False                                  # the harbour basin
    if y >= WALK_HEIGHT - 6 and not 96 <= x < 124:
        return False                                  # warehouse wall, with its door
    crates = [(20, 70, 46, 88), (46, 76, 62, 88), (196, 92, 226, 118), (70, 112, 84, 126)]
    if any(left <= x < right and top <= y < bottom for left, top, right, bottom in crates):
        return False
    for bollard_x in (30, 70, 110, 196, 226):        # bollards along the quay edge
        if (x - bollard_x) ** 2 + (y - (QUAY_EDGE + 4)) ** 2 <= 9:
            return False
    if (x - 130) ** 2 + (y - 96) ** 2 <= 16:         # a lamp post in the middle
        return False
    return True


def terrain_height(x, y):
    """Ground height of terrain pixel (x, y) as a 16-bit sample."""
    # The scene's pixels of the terrain picture, centred on it.
    sx, sy = x - (TERRAIN_WIDTH - WALK_WIDTH) // 2, y - (TERRAIN_HEIGHT - WALK_HEIGHT) // 2
    water = 8000
    on_pier = PIER[0] <= sx < PIER[1] and sy >= PIER_END
    if sy < QUAY_EDGE - 2 and not on_pier:
        return water + int(600 * math.sin(x * 0.21) * math.sin(y * 0.17)) // 16 * 16
    quay = 30000
    if on_pier and sy < QUAY_EDGE:
        quay -= 1200                                  # the pier's planks lie a step lower
    elif sy < QUAY_EDGE + 2:
        quay -= 1500 * (QUAY_EDGE + 2 - sy) // 4     # the quay's rounded edge
    ramp = max(0, sy - 100) * 220                     # the street rises behind the warehouse
    ripple = int(250 * math.sin(x * 0.05) + 250 * math.cos(y * 0.07)) // 16 * 16
    return max(0, min(65535, quay + ramp + ripple))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "heightmap"))
    parser.add_argument("--pictures-only", action="store_true")
    args = parser.parse_args()

    source = os.path.join(SCENE, "source")
    os.makedirs(source, exist_ok=True)
    walk_png = os.path.join(source, "walkable.png")
    terrain_png = os.path.join(source, "terrain.png")
    write_png(walk_png, WALK_WIDTH, WALK_HEIGHT, 8,
              [[255 if walkable(x, y) else 0 for x in range(WALK_WIDTH)] for y in range(WALK_HEIGHT)])
    write_png(terrain_png, TERRAIN_WIDTH, TERRAIN_HEIGHT, 16,
              [[terrain_height(x, y) for x in range(TERRAIN_WIDTH)] for y in range(TERRAIN_HEIGHT)])
    if args.pictures_only:
        return 0

    border = [str(value) for value in SCENE_BORDER + (CENTIMETRES_PER_PIXEL,)]
    for command in ([args.tool, walk_png, os.path.join(SCENE, "collision.area")],
                    [args.tool, terrain_png, os.path.join(SCENE, "height.dds"), "--border"] + border):
        if subprocess.run(command).returncode != 0:
            print("make_harbour_maps: failed: " + " ".join(command), file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
