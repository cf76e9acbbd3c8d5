"""Backgrounds are kept as reduced copies at half the rendered size: the
window shows the doubled grid scaled down by two, so a half-size picture
stretched back still gives every window pixel a texel of its own, at a
quarter of the bytes (a full-size depth picture of a scrolling location is
almost 8 MB). The sprite manifest keeps the full size; the engine stretches
the picture back to it.

Numpy only, so that it runs outside Blender too."""

import re

import numpy as np

FACTOR = 2


def reduce_colour(pixels):
    """uint8 (h, w, channels): the mean of each 2 x 2 block, rounded."""
    height, width, channels = pixels.shape
    blocks = pixels[:height - height % FACTOR, :width - width % FACTOR].astype(np.uint32)
    blocks = blocks.reshape(height // FACTOR, FACTOR, width // FACTOR, FACTOR, channels)
    return ((blocks.sum(axis=(1, 3)) + FACTOR * FACTOR // 2) // (FACTOR * FACTOR)).astype(np.uint8)


def reduce_depth(words):
    """uint16 (h, w): the nearest depth of each 2 x 2 block, so that what
    stands in front keeps hiding what is behind it."""
    height, width = words.shape
    blocks = words[:height - height % FACTOR, :width - width % FACTOR]
    return blocks.reshape(height // FACTOR, FACTOR, width // FACTOR, FACTOR).min(axis=(1, 3))


def set_manifest_size(path, width, height):
    """Writes the full size into the sprite manifest the tool wrote for the
    reduced pictures."""
    with open(path) as manifest:
        text = manifest.read()
    text = re.sub(r"(?m)^width=\d+$", "width=%d" % width, text)
    text = re.sub(r"(?m)^height=\d+$", "height=%d" % height, text)
    with open(path, "w") as manifest:
        manifest.write(text)
