"""The headless tour's pictures: the lantern room, its lamp burning and the
keeper beside it, against a reference picture, and against the room drawn
without particles or keeper (the flame must brighten the lamp at the flame
light, the smoke change the picture above it).

usage: tour_pictures_test.py --screenshots DIR --references DIR --markers FILE [unittest args]

With ENGINE_UPDATE_REFERENCES set the tour's picture becomes the reference."""

import argparse
import os
import shutil
import struct
import sys
import unittest
import zlib

ARGS = None


def read_png(path):
    """(width, height, rows of RGB bytes) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    at, chunks = 8, {}
    idat = b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            chunks["IHDR"] = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = chunks["IHDR"]
    assert depth == 8 and colour in (2, 6) and interlace == 0, path
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = previous[x]
            c = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        previous = line
        rows.append(bytes(line[i] for i in range(stride) if i % channels < 3))
    return width, height, rows


def read_markers(path):
    values, section = {}, None
    for line in open(path):
        line = line.strip()
        if line.startswith("["):
            section = line[1:-1]
        elif "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            values[section + "." + key] = value
    return values


class Tour_pictures(unittest.TestCase):
    def setUp(self):
        self.shot = os.path.join(ARGS.screenshots, "lantern_room_thumb.png")
        self.reference = os.path.join(ARGS.references, "tour_lantern_room.png")
        if os.environ.get("ENGINE_UPDATE_REFERENCES"):
            shutil.copy(self.shot, self.reference)

    def test_the_lantern_room_looks_as_its_reference(self):
        width, height, drawn = read_png(self.shot)
        self.assertEqual((width, height), read_png(self.reference)[:2])
        expected = read_png(self.reference)[2]
        total, largest = 0, 0
        for a, b in zip(drawn, expected):
            for x, y in zip(a, b):
                total += abs(x - y)
                largest = max(largest, abs(x - y))
        self.assertLess(total / (width * height * 3), 1.0, self.shot)
        self.assertLessEqual(largest, 24, self.shot)

    def test_the_flame_burns_at_the_flame_light_and_smoke_rises_above_it(self):
        width, height, drawn = read_png(self.shot)
        _, _, bare = read_png(os.path.join(ARGS.references, "lantern_room.png"))
        markers = read_markers(ARGS.markers)
        scene_width = float(markers["lantern_room.width"])
        scene_height = float(markers["lantern_room.height"])
        self.assertEqual(markers["lantern_room.light0_name"], "flame")
        fx = int(float(markers["lantern_room.light0_column"]) * width / scene_width)
        fy = int(float(markers["lantern_room.light0_row"]) * height / scene_height)

        def brightness(rows, x, y):
            return sum(rows[y][3 * x:3 * x + 3])

        near = [(x, y) for x in range(fx - 2, fx + 3) for y in range(fy - 4, fy + 2)]
        gain = sum(brightness(drawn, x, y) - brightness(bare, x, y) for x, y in near) / len(near)
        self.assertGreater(gain, 20, "the flame brightens the lamp at (%d, %d)" % (fx, fy))

        changed_above = sum(1 for y in range(0, fy - 20) for x in range(fx - 30, fx + 30)
                            if abs(brightness(drawn, x, y) - brightness(bare, x, y)) > 12)
        self.assertGreater(changed_above, 20, "smoke above the lamp")
        # The keeper and his shadow stand left of the lamp: right of it
        # nothing but the lamp's particles may be new.
        changed_elsewhere = sum(1 for y in range(height) for x in range(fx + 40, width)
                                if abs(brightness(drawn, x, y) - brightness(bare, x, y)) > 12)
        self.assertEqual(changed_elsewhere, 0, "nothing but the lamp's particles is new right of the lamp")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--screenshots", required=True)
    parser.add_argument("--references", required=True)
    parser.add_argument("--markers", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])
