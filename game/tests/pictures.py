"""Pictures as rows of (r, g, b) tuples, read through ImageMagick's convert
(a test package)."""

import subprocess

CONVERT = "/usr/bin/convert"


def size(path):
    output = subprocess.run(["/usr/bin/identify", "-format", "%w %h", path], check=True, capture_output=True).stdout
    width, height = output.decode().split()
    return int(width), int(height)


def read(path):
    width, height = size(path)
    data = subprocess.run([CONVERT, path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    return [[tuple(data[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)] for y in range(height)]


def near(colour, expected, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))
