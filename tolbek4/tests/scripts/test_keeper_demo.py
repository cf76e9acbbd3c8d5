"""The demo's keeper in the real harbour: he starts where the locations file
says, the fox stands by, a left click on the floor walks him there, a click
on him or the fox is answered on the on-screen display, and F5 shows his
way. The input comes through the interface: clicks its windows take (the
HUD, the Escape menu's modal hold) do not walk him."""

import importlib.util
import os

import pytest

from engine import gfx_api, resources_api, utils

REPOSITORY = os.path.join(os.path.dirname(__file__), "..", "..", "..")


def load_demo():
    path = os.path.join(REPOSITORY, "game", "python", "tolbek4", "start.py")
    spec = importlib.util.spec_from_file_location("demo_start", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


@pytest.fixture
def demo(tmp_path):
    (tmp_path / "kelvara").mkdir()
    (tmp_path / "kelvara" / "kelvara.conf").write_text("[graphics]\nfullscreen=false\nwidth=1024\nheight=768\n")
    registry = resources_api.Resources.find_instance() or resources_api.Resources.init_instance(False)
    game_folder = resources_api.Filesystem_provider(os.path.abspath(os.path.join(REPOSITORY, "game")))
    registry.add_resource_provider(game_folder)
    previous = os.environ.get("XDG_DATA_HOME")
    os.environ["XDG_DATA_HOME"] = str(tmp_path)
    module = load_demo()
    game = module.tolbek4.Tolbek4()
    game.init(False)
    locations = module.Locations(utils.Config_file("python/tolbek4/locations.conf"))
    controls = module.Demo(game, locations)
    # The player leaves the main menu for a new game: the HUD and the dialog
    # line open over the scene.
    ui = module.interface.Interface(controls)
    controls.interface = ui
    ui.new_game()
    controls.go_to("harbour")
    yield controls
    ui.close()
    controls.interface = None
    controls.close()
    # pytest keeps the fixture's value until the teardown is over: the game
    # (and the hub's preloading) ends here, before its data goes.
    controls.game = None
    del game
    registry.remove_resource_provider(game_folder)
    os.environ["XDG_DATA_HOME"] = previous or ""


def scene():
    manager = utils.Game_hub.get_instance().get_scene_manager()
    return manager.get_current_scene()


def window_point(demo, x, y, z):
    """The window pixel where a world point shows."""
    harbour = demo.game.cast_to_adventure_scene(scene())
    screen = utils.Vector4()
    harbour.get_current_camera().world_to_screen(screen, utils.Vector4(x, y, z, 1))
    return (int((screen.x / screen.w + 1) / 2 * demo.context.get_width()),
            int((1 - screen.y / screen.w) / 2 * demo.context.get_height()))


def click(demo, x, y):
    demo.context.dispatch_event(utils.Mouse_event("button_down", demo.context, 1, x, y, 0.0, False, False, False,
                                                  False))


def test_the_keeper_starts_in_the_harbour_with_the_fox(demo):
    harbour = demo.game.cast_to_adventure_scene(scene())
    keeper = harbour.get_char("keeper")
    assert (keeper.get_x(), keeper.get_y()) == (-200, 150)
    fox = harbour.get_char("fox")
    assert fox.get_scale() == pytest.approx(0.01)
    assert harbour.get_listener_object().get_identifier() == "keeper"


def test_clicks_walk_him_or_answer_on_the_display(demo):
    harbour = demo.game.cast_to_adventure_scene(scene())
    keeper = harbour.get_char("keeper")
    gfx_api.OSD.enable()
    lines = gfx_api.OSD.get_line_count()
    # The fox (the keeper stands behind the crates: a click there is the
    # crates').
    click(demo, *window_point(demo, 250, 150, 40))
    assert gfx_api.OSD.get_line_count() == lines + 1
    gfx_api.OSD.disable()
    assert not keeper.get_char_move().is_moving()
    # The floor in front of the boat.
    x, y = window_point(demo, 100, 60, 0)
    click(demo, x, y)
    moving, end_x, end_y = keeper.get_char_move().get_end_position()
    assert moving
    assert (end_x, end_y) == pytest.approx((100, 60), abs=15)
    press = utils.Key_event("key_down", demo.context, 116, "", False, False, False)
    demo.context.dispatch_event(press)
    assert demo.renderer.is_character_path_render()


def test_clicks_the_interface_takes_do_not_walk_him(demo):
    keeper = demo.game.cast_to_adventure_scene(scene()).get_char("keeper")
    floor = window_point(demo, 100, 60, 0)
    # The Escape menu is modal: a click beside it stays out of the scene.
    escape = utils.Key_event("key_down", demo.context, 27, "", False, False, False)
    demo.context.dispatch_event(escape)
    assert demo.interface.menu is not None
    click(demo, *floor)
    assert not keeper.get_char_move().is_moving()
    # The menu has the keys now: Escape closes it again.
    demo.context.dispatch_event(escape)
    assert not demo.interface.blocking()
    # The HUD's bar keeps its clicks; the floor above it walks him.
    hud = demo.interface.hud
    click(demo, floor[0], hud.get_y() + hud.get_height() // 2)
    assert not keeper.get_char_move().is_moving()
    click(demo, *floor)
    assert keeper.get_char_move().is_moving()
