"""The sprite tool from scripts: its flat names, and a refusal for a
picture that is not there."""

import _utils
import pytest

from engine import utils


def test_flat_names():
    for name in ("new_Sprite_tool", "delete_Sprite_tool", "Sprite_tool_convert_anim",
                 "Sprite_tool_convert_background", "Sprite_tool_convert_sprite", "Sprite_tool_swigregister"):
        assert hasattr(_utils, name), name


def test_missing_pictures_are_refused(tmp_path):
    tool = utils.Sprite_tool()
    with pytest.raises(RuntimeError):
        tool.convert_background(str(tmp_path / "out"), str(tmp_path / "missing.png"), "")
    with pytest.raises(RuntimeError):
        tool.convert_anim(2, str(tmp_path / "anim"), [str(tmp_path / "a.png")], [], 0.0)
