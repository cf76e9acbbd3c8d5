"""The demo's controls on generated locations: Tab and the keeper's exit
regions move him with a slide, F2 to F5 switch the on-screen display and the
overlays, L the lantern room's lamp. The input reaches them through the
interface's Desktop, as input no window takes."""

import importlib.util
import os
import struct
import sys
import time

import pytest

from engine import gfx_api, resources_api, tolbek4, utils

REPOSITORY = os.path.join(os.path.dirname(__file__), "..", "..", "..")


def load_demo():
    # The demo's start module imports its siblings from the package tolbek4,
    # which here is the script host's: the demo's folder joins it.
    import tolbek4
    folder = os.path.abspath(os.path.join(REPOSITORY, "game", "python", "tolbek4"))
    if folder not in tolbek4.__path__:
        tolbek4.__path__.append(folder)
    path = os.path.join(REPOSITORY, "game", "python", "tolbek4", "start.py")
    spec = importlib.util.spec_from_file_location("demo_start", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def dds(width, height):
    header = bytearray(128)
    header[0:4] = b"DDS "
    struct.pack_into("<IIII", header, 4, 124, 0x1007, height, width)
    struct.pack_into("<II", header, 76, 32, 4)
    header[84:88] = b"DXT1"
    return bytes(header) + struct.pack("<HHI", 0x001F, 0x001E, 0) * (((width + 3) // 4) * ((height + 3) // 4))


def write_location(root, name, neighbour, extra=""):
    folder = root / "scenes" / name
    folder.mkdir(parents=True)
    (folder / "scene").write_text("[sprites]\nbackground=scenes/%s/bg.sprite\n%s[neighbor_scenes]\nn=scenes/%s\n"
                                  % (name, extra, neighbour))
    (folder / "bg.sprite").write_text("[sprite]\ntype=BACKGROUND_WITHOUT_Z\nwidth=256\nheight=128\n")
    (folder / "bg.dds").write_bytes(dds(256, 128))


@pytest.fixture
def demo(tmp_path):
    write_location(tmp_path, "dock", "cliff")
    write_location(tmp_path, "cliff", "dock")
    # A lantern room with the lit lamp's sprite and the flame light.
    write_location(tmp_path, "lantern_room", "cliff", "lamp_lit=scenes/lantern_room/lamp_lit.sprite\n"
                   "[lights]\nflame_x=10\nflame_y=20\nflame_z=160\n")
    lamp_folder = tmp_path / "scenes" / "lantern_room"
    (lamp_folder / "lamp_lit.sprite").write_text(
        "[sprite]\nwidth=8\nheight=8\noffset_x=0\noffset_y=0\ntype=SPRITE_WITHOUT_Z\n")
    (lamp_folder / "lamp_lit.dds").write_bytes(dds(8, 8))
    (tmp_path / "locations.conf").write_text(
        "[tour]\nstops=dock,cliff\nsettle_seconds=0.1\nwalk_shot_seconds=0.5\nwalk_seconds=5\n"
        "[transitions]\nslide_seconds=0.05\n"
        "[dock]\nright=cliff\nstart=0,0,0\nexit_cliff=100,-50,200,50\nentry_cliff=80,20,3.1415927\n"
        "[cliff]\nleft=dock\nexit_dock=-200,-50,-100,50\nentry_dock=-80,0,0\n")
    (tmp_path / "kelvara").mkdir()
    (tmp_path / "kelvara" / "kelvara.conf").write_text("[graphics]\nfullscreen=false\nwidth=64\nheight=48\n")
    registry = resources_api.Resources.find_instance() or resources_api.Resources.init_instance(False)
    # The demo's data but its interface's documents: the main menu would
    # open over the locations.
    (tmp_path / "game").mkdir()
    for folder in os.listdir(os.path.join(REPOSITORY, "game")):
        if folder != "gui":
            (tmp_path / "game" / folder).symlink_to(os.path.abspath(os.path.join(REPOSITORY, "game", folder)))
    effects = resources_api.Filesystem_provider(str(tmp_path / "game"))
    locations = resources_api.Filesystem_provider(str(tmp_path))
    registry.add_resource_provider(effects)
    registry.add_resource_provider(locations)
    previous = os.environ.get("XDG_DATA_HOME")
    os.environ["XDG_DATA_HOME"] = str(tmp_path)

    module = load_demo()
    game = module.tolbek4.Tolbek4()
    game.init(False)
    controls = module.Demo(game, module.Locations(utils.Config_file("locations.conf")))
    controls.go_to("dock")
    yield controls
    controls.close()
    del controls
    del game
    registry.remove_resource_provider(locations)
    registry.remove_resource_provider(effects)
    os.environ["XDG_DATA_HOME"] = previous or ""


def current_scene_id():
    return utils.Game_hub.get_instance().get_scene_manager().get_current_scene().get_scene_id()


def run_until(controls, condition, seconds=3.0):
    for _ in range(int(seconds / 0.01)):
        controls.game.frame()
        if condition():
            return
        time.sleep(0.01)
    raise AssertionError("waited in vain")


def run_until_moved(controls):
    run_until(controls, lambda: not controls.pending)


def press(controls, key):
    context = controls.context
    context.dispatch_event(utils.Key_event("key_down", context, key, "", False, False, False))


def keeper():
    return current_scene().get_char("keeper")


def current_scene():
    manager = utils.Game_hub.get_instance().get_scene_manager()
    return tolbek4.Tolbek4.cast_to_adventure_scene(manager.get_current_scene())


def test_tab_slides_to_the_next_location(demo):
    press(demo, 9)
    assert demo.pending and demo.game.get_slide_type() == "right"
    run_until_moved(demo)
    assert current_scene_id() == "scenes/cliff"
    assert demo.game.get_slide_type() == "off"


def test_the_keeper_stepping_into_an_exit_slides_to_the_neighbour(demo):
    assert (keeper().get_x(), keeper().get_y()) == (0, 0)
    # Not yet: the region's upper edge is outside it.
    current_scene().place_char(keeper(), 200, 0, 0)
    steps = utils.cvar.g_game_time
    run_until(demo, lambda: utils.cvar.g_game_time > steps + 0.05)
    assert not demo.pending
    current_scene().place_char(keeper(), 150, 0, 0)
    run_until(demo, lambda: demo.pending)
    run_until_moved(demo)
    assert current_scene_id() == "scenes/cliff"
    assert (keeper().get_x(), keeper().get_y()) == (-80, 0)
    current_scene().place_char(keeper(), -150, 10, 0)
    run_until(demo, lambda: demo.pending)
    run_until_moved(demo)
    assert current_scene_id() == "scenes/dock"
    # Each location keeps its own keeper, placed where the way comes in.
    assert (keeper().get_x(), keeper().get_y()) == (80, 20)


def test_function_keys_switch_the_display_and_overlays(demo):
    renderer = demo.renderer
    was_enabled = gfx_api.OSD.is_enabled()
    press(demo, 113)
    assert gfx_api.OSD.is_enabled() != was_enabled
    press(demo, 114)
    press(demo, 115)
    assert renderer.is_height_map_render() and renderer.is_collision_map_render()
    press(demo, 114)
    assert not renderer.is_height_map_render()
    press(demo, 116)
    assert renderer.is_character_path_render()
    press(demo, 116)
    if gfx_api.OSD.is_enabled() != was_enabled:
        press(demo, 113)



def test_the_lamp_burns_in_the_lantern_room_and_l_puts_it_out(demo):
    module = sys.modules["tolbek4.lamp"]
    lamp = module.Lamp(demo.hub)
    demo.arrival_listeners.append(lamp.arrive)
    try:
        assert lamp.systems == [] and lamp.lit
        demo.go_to("lantern_room")
        smoke, flame = lamp.systems
        # Warmed up: burning steadily from the first frame.
        assert flame.get_particle_count() > 40 and smoke.get_particle_count() > 40
        placement = utils.Matrix()
        flame.get_emitter(placement)
        assert (placement._41, placement._42, placement._43) == (10.0, 20.0, 160.0)
        scene = demo.hub.get_scene_manager().get_current_scene()
        scenery = tolbek4.Tolbek4.cast_to_adventure_scene(scene).get_scenery()
        assert scenery.get_sprite("lamp_lit").is_enabled()
        demo.game.frame()

        press(demo, module.KEY_L)
        assert not lamp.lit and lamp.systems == []
        assert not scenery.get_sprite("lamp_lit").is_enabled()
        demo.game.frame()
        press(demo, module.KEY_L)
        assert lamp.lit and len(lamp.systems) == 2
        assert scenery.get_sprite("lamp_lit").is_enabled()

        # The closing film covers the room: no flame over it.
        lamp.film_playing(True)
        assert lamp.systems == []
        lamp.film_playing(False)
        assert len(lamp.systems) == 2

        # Elsewhere it is not drawn; back in the room it burns again.
        demo.go_to("dock")
        assert lamp.systems == []
        demo.go_to("lantern_room")
        assert len(lamp.systems) == 2
    finally:
        lamp.close()
