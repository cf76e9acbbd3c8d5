"""Looks at what the demo produced headless: the interface's pages in the
tour's screenshots (main menu, settings, HUD, each where its documents put
it), and the harbour drawn by embed_host against the reference picture.

usage: check_screenshots.py interface SCREENSHOT_FOLDER
       check_screenshots.py embedded SCREENSHOT REFERENCE
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pictures  # noqa: E402

BRASS = (201, 162, 74)
BUTTON = (43, 58, 82)
THUMB = (245, 201, 106)
FILLED_ITEM = (74, 59, 28)
ARGS = []


def count(rows, area, colour, tolerance):
    x0, y0, x1, y1 = area
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if pictures.near(rows[y][x], colour, tolerance))


class Interface_screenshots(unittest.TestCase):
    def picture(self, name):
        return pictures.read(os.path.join(ARGS[0], name + ".png"))

    def test_main_menu_lies_centred_with_its_buttons(self):
        rows = self.picture("menu")
        # The 360 x 330 panel in the middle of 1024 x 768, framed in brass.
        self.assertTrue(pictures.near(rows[384][333], BRASS, 12), rows[384][333])
        self.assertTrue(pictures.near(rows[384][690], BRASS, 12), rows[384][690])
        self.assertGreater(count(rows, (381, 300, 643, 500), BUTTON, 6), 20000)
        self.assertLess(count(rows, (0, 0, 320, 768), BUTTON, 6), 50)

    def test_settings_page_shows_its_sliders(self):
        rows = self.picture("settings")
        self.assertGreater(count(rows, (440, 240, 700, 390), THUMB, 10), 800)
        self.assertTrue(pictures.near(rows[360][253], BRASS, 12), rows[360][253])

    def test_hud_lies_along_the_bottom(self):
        rows = self.picture("hud")
        # The first of six item boxes holds the matches, the second is empty.
        self.assertGreater(count(rows, (110, 696, 250, 768), FILLED_ITEM, 8), 3000)
        self.assertLess(count(rows, (250, 696, 380, 768), FILLED_ITEM, 8), 100)
        self.assertTrue(all(max(rows[766][x]) < 80 for x in range(0, 1024, 64)))


class Embedded_harbour(unittest.TestCase):
    def test_the_harbour_matches_its_reference(self):
        shot = pictures.read(ARGS[0])
        reference = pictures.read(ARGS[1])
        scale = len(shot) // len(reference)
        difference = 0
        samples = 0
        for y, row in enumerate(reference):
            for x, expected in enumerate(row):
                block = [shot[y * scale + dy][x * scale + dx] for dy in range(scale) for dx in range(scale)]
                mean = [sum(channel) / len(block) for channel in zip(*block)]
                difference += sum(abs(a - b) for a, b in zip(mean, expected))
                samples += 3
        self.assertLess(difference / samples, 12.0)


if __name__ == "__main__":
    kind = sys.argv[1]
    ARGS = sys.argv[2:]
    suite = unittest.TestLoader().loadTestsFromTestCase(
        Interface_screenshots if kind == "interface" else Embedded_harbour)
    sys.exit(0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1)
