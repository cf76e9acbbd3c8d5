"""A document's colours where it put them, in a screenshot of the game's
frame: the interface's layers drawn over the scene."""

import os
import subprocess

from engine import gfx_api, resources_api, tolbek4, utils  # noqa: F401 (gfx_api: the context's class)

REPOSITORY = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..")

PAGE = """<html><body style="margin: 0">
<div style="position: absolute; left: 40px; top: 30px; width: 60px; height: 40px; background-color: #2040c0"></div>
<div style="position: absolute; left: 120px; top: 30px; width: 60px; height: 40px;
            background-color: rgba(255, 255, 255, 0.5)"></div>
</body></html>"""


def pixel(path, x, y):
    data = subprocess.run(["/usr/bin/convert", path, "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "rgb:-"],
                          check=True, capture_output=True).stdout
    return tuple(data[:3])


def test_a_document_shows_its_colours_at_their_places(tmp_path):
    (tmp_path / "gui").mkdir()
    (tmp_path / "gui" / "start.html").write_text(PAGE)
    (tmp_path / "kelvara").mkdir()
    (tmp_path / "kelvara" / "kelvara.conf").write_text("[graphics]\nfullscreen=false\nwidth=200\nheight=100\n")
    (tmp_path / "game").mkdir()
    (tmp_path / "game" / "effects").symlink_to(os.path.abspath(os.path.join(REPOSITORY, "game", "effects")))
    registry = resources_api.Resources.find_instance() or resources_api.Resources.init_instance(False)
    effects = resources_api.Filesystem_provider(str(tmp_path / "game"))
    documents = resources_api.Filesystem_provider(str(tmp_path))
    registry.add_resource_provider(effects)
    registry.add_resource_provider(documents)
    previous = os.environ.get("XDG_DATA_HOME")
    os.environ["XDG_DATA_HOME"] = str(tmp_path)
    try:
        game = tolbek4.Tolbek4()
        assert game.init(False)
        hub = utils.Game_hub.get_instance()
        hub.dispatch_event(utils.Event("idle", hub))
        context = hub.get_render_context()
        shot = str(tmp_path / "shot")
        assert context.screenshot(shot, 200, 100, 0, 0, True)
        assert context.screenshot(shot + "_bare", 200, 100, 0, 0, False)
        del game
    finally:
        registry.remove_resource_provider(documents)
        registry.remove_resource_provider(effects)
        os.environ["XDG_DATA_HOME"] = previous or ""
    # No location: the frame is cleared to magenta under the start page.
    assert pixel(shot + ".png", 10, 10) == (255, 0, 255)
    assert pixel(shot + ".png", 70, 50) == (0x20, 0x40, 0xc0)
    assert pixel(shot + "_bare.png", 70, 50) == (255, 0, 255)
    # Half-transparent white over magenta, blended as premultiplied colour.
    assert all(abs(a - b) <= 2 for a, b in zip(pixel(shot + ".png", 150, 50), (255, 128, 255)))
