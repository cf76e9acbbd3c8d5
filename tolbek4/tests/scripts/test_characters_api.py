"""Characters from scripts: making them in a location, walking them with
"action_end" reaching a script listener, refusals as exceptions, region
triggers over them, and the picking functions of _utils and _gfx_api."""

import math
import os

import _utils
import pytest

from engine import gfx_api, resources_api, tolbek4, utils

GAME_FOLDER = os.path.join(os.path.dirname(__file__), "..", "..", "..", "game")
KEEPER = "characters/keeper/keeper.glb"


@pytest.fixture
def harbour(tmp_path):
    registry = resources_api.Resources.find_instance() or resources_api.Resources.init_instance(False)
    provider = resources_api.Filesystem_provider(os.path.abspath(GAME_FOLDER))
    registry.add_resource_provider(provider)
    (tmp_path / "kelvara").mkdir()
    (tmp_path / "kelvara" / "kelvara.conf").write_text("[graphics]\nfullscreen=false\nwidth=640\nheight=480\n")
    previous = os.environ.get("XDG_DATA_HOME")
    os.environ["XDG_DATA_HOME"] = str(tmp_path)
    game = tolbek4.Tolbek4()
    game.init(False)
    manager = utils.Game_hub.get_instance().get_scene_manager()
    manager.set_current_scene("scenes/harbour")
    yield tolbek4.Tolbek4.cast_to_adventure_scene(manager.get_current_scene())
    del game
    registry.remove_resource_provider(provider)
    os.environ["XDG_DATA_HOME"] = previous or ""


def gait_tree(character):
    tree = character.get_animation_tree()
    clip = lambda name: gfx_api.Animation_manager.get_instance().get_animation(KEEPER + "#" + name)  # noqa: E731
    move = gfx_api.Anim_tree_blend(tree, "move")
    for gait in ("forward", "backward", "left", "right", "jog"):
        move.add_node(gfx_api.Anim_tree_animation(tree, gait, clip(gait)))
    move.set_weight(1.0, True)
    tree.set_root(move)


def steps(scene, count):
    hub = utils.Game_hub.get_instance()
    for _ in range(count):
        utils.cvar.g_game_time += 0.02
        scene.update(0.02)
        hub.dispatch_event(utils.Update_event(hub, 0.02))


class Recorder(utils.Event_listener):
    """What the events said (they live only while they are dispatched)."""

    def __init__(self):
        super().__init__()
        self.events = []

    def handle_event(self, event):
        said = [type(event).__name__, event.get_type(), type(event.get_target()).__name__]
        if event.get_type() == "region_trigger":
            said += [event.get_region_identifier(), event.get_object_identifier(), event.is_enter_event()]
        self.events.append(tuple(said))


def test_a_walk_from_scripts_ends_with_action_end(harbour):
    keeper = harbour.create_char("keeper", KEEPER)
    assert isinstance(keeper, gfx_api.Character)
    assert not keeper.thisown
    assert keeper.get_identifier() == "keeper"
    assert keeper.get_foot_bone_left() >= 0 and keeper.get_foot_bone_right() >= 0
    gait_tree(keeper)
    tree = keeper.get_animation_tree()
    for model in (tree.get_object(), tree.get_node("forward").get_granny_object()):
        assert isinstance(model, gfx_api.Character) and model.get_identifier() == "keeper"
    harbour.place_char(keeper, 0, 200, math.pi / 2)
    walker = keeper.get_char_move()
    assert isinstance(walker, gfx_api.Char_move)
    assert walker.get_end_position() == [False, 0.0, 200.0]
    ends = Recorder()
    walker.add_event_listener("action_end", ends)
    assert walker.move_to(300, 100, True)
    moving, x, y = walker.get_end_position()
    assert (moving, x, y) == (True, 300.0, 100.0)
    assert walker.get_path_length() > 300
    for _ in range(400):
        steps(harbour, 1)
        if not walker.is_moving():
            break
    assert ends.events == [("Event", "action_end", "Char_move")]
    assert (keeper.get_x(), keeper.get_y()) == pytest.approx((300, 100), abs=0.01)
    walker.remove_event_listener("action_end", ends)


def test_refusals_raise(harbour):
    harbour.create_char("keeper", KEEPER)
    with pytest.raises(RuntimeError, match=r"get_char\(id\) == 0"):
        harbour.create_char("keeper", KEEPER)
    with pytest.raises(RuntimeError, match="nobody.glb"):
        harbour.create_char("nobody", "characters/nobody.glb")
    assert harbour.get_char_count() == 1
    assert harbour.get_char_by_index(1) is None
    assert harbour.get_char_by_index(-1) is None
    assert harbour.get_char("nobody") is None
    with pytest.raises(RuntimeError, match="character"):
        harbour.place_char(None, 0, 0, 0)
    with pytest.raises(RuntimeError, match="no path"):
        # Out in the sea, unreachable from the quay.
        keeper = harbour.get_char("keeper")
        harbour.place_char(keeper, 0, 200, 0)
        keeper.get_char_move().move_to(-1000, -1400)


def test_region_triggers_report_characters_to_scripts(harbour):
    keeper = harbour.create_char("keeper", KEEPER)
    harbour.place_char(keeper, 0, 200, 0)
    trigger = utils.Region_trigger()
    recorder = Recorder()
    trigger.add_event_listener("region_trigger", recorder)
    region = trigger.add_region(-10, 190, 10, 210)
    steps(harbour, 1)
    harbour.place_char(keeper, 50, 200, 0)
    steps(harbour, 1)
    assert recorder.events == [
        ("Region_trigger_event", "region_trigger", "Region_trigger", region, "keeper", True),
        ("Region_trigger_event", "region_trigger", "Region_trigger", region, "keeper", False)]
    trigger.remove_event_listener("region_trigger", recorder)


def test_picking_from_scripts(harbour):
    keeper = harbour.create_char("keeper", KEEPER)
    harbour.place_char(keeper, 0, 200, 0)
    camera = harbour.get_current_camera()
    context = utils.Game_hub.get_instance().get_render_context()
    # The window point over his chest.
    screen = utils.Vector4()
    camera.world_to_screen(screen, utils.Vector4(0, 200, 120, 1))
    x = int((screen.x / screen.w + 1) / 2 * context.get_width())
    y = int((1 - screen.y / screen.w) / 2 * context.get_height())
    assert utils.pick_character_id(x, y) == "keeper"
    assert isinstance(utils.pick_character(x, y), gfx_api.Character)
    hits = utils.pick_characters(x, y)
    assert isinstance(hits, utils.Characters) and len(hits) == 1
    things = ["left over"]
    utils.pick(x, y, things)
    assert len(things) == 1 and isinstance(things[0], utils.picked_thing)
    assert things[0].granny_object.get_identifier() == "keeper"
    gfx_api.pick(x, y, things)
    assert len(things) == 1
    with pytest.raises(TypeError):
        utils.pick(x, y, ())
    assert utils.pick_character(1, 1) is None
    assert utils.pick_character_id(1, 1) == ""
    assert _utils.pick_characters(1, 1).size() == 0
