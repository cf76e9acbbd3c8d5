"""The demo's interface over two generated locations: it starts on its main
menu, which holds the scene's input until a new game begins; Escape opens
the in-game menu as a modal window and quits from it; the settings store the
volumes by the media controller's formula; the save slots are written whole
and damaged ones are marked."""

import importlib.util
import os
import struct
import sys

import pytest

from engine import gfx_api, resources_api, sfx_api, utils, xul_embed  # noqa: F401 (gfx_api: the context's class)

REPOSITORY = os.path.join(os.path.dirname(__file__), "..", "..", "..")
KEY_ESCAPE, KEY_TAB, KEY_HOME, KEY_RIGHT, KEY_DOWN, KEY_UP = 27, 9, 36, 39, 40, 38


def load_demo():
    path = os.path.join(REPOSITORY, "game", "python", "tolbek4", "start.py")
    spec = importlib.util.spec_from_file_location("demo_start_interface", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def load_text_database():
    """The game's text database module (the script host carries a stub)."""
    path = os.path.join(REPOSITORY, "game", "python", "adventure", "text.py")
    spec = importlib.util.spec_from_file_location("adventure.text", path)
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


def write_location(root, name, neighbour):
    folder = root / "scenes" / name
    folder.mkdir(parents=True)
    (folder / "scene").write_text("[sprites]\nbackground=scenes/%s/bg.sprite\n[neighbor_scenes]\nn=scenes/%s\n"
                                  % (name, neighbour))
    (folder / "bg.sprite").write_text("[sprite]\ntype=BACKGROUND_WITHOUT_Z\nwidth=256\nheight=128\n")
    (folder / "bg.dds").write_bytes(dds(256, 128))


class Demo_run:
    def __init__(self, module, game, demo, ui):
        self.module = module
        self.game = game
        self.demo = demo
        self.ui = ui
        self.hub = utils.Game_hub.get_instance()
        self.context = self.hub.get_render_context()

    def idle(self):
        self.hub.dispatch_event(utils.Event("idle", self.hub))

    def key(self, code, char=""):
        self.context.dispatch_event(utils.Key_event("key_down", self.context, code, char, False, False, False))
        if char:
            self.context.dispatch_event(utils.Key_event("key_char", self.context, ord(char), char, False, False,
                                                        False))

    def click(self, x, y):
        for kind in ("button_down", "button_up"):
            self.context.dispatch_event(utils.Mouse_event(kind, self.context, 1, x, y, 0.0, False, False, False,
                                                          False))


@pytest.fixture
def run(tmp_path):
    write_location(tmp_path, "dock", "cliff")
    write_location(tmp_path, "cliff", "dock")
    (tmp_path / "locations.conf").write_text(
        "[tour]\nstops=dock,cliff\nsettle_seconds=0.1\nwalk_shot_seconds=0.5\nwalk_seconds=5\n"
        "[transitions]\nslide_seconds=0.05\n[dock]\nright=cliff\nstart=0,0,0\nexit_cliff=100,-50,200,50\n"
        "[cliff]\nleft=dock\n")
    (tmp_path / "kelvara").mkdir()
    (tmp_path / "kelvara" / "kelvara.conf").write_text("[graphics]\nfullscreen=false\nwidth=1024\nheight=768\n")
    registry = resources_api.Resources.find_instance() or resources_api.Resources.init_instance(False)
    game_data = resources_api.Filesystem_provider(os.path.abspath(os.path.join(REPOSITORY, "game")))
    german = resources_api.Filesystem_provider(os.path.abspath(os.path.join(REPOSITORY, "game", "german")))
    locations = resources_api.Filesystem_provider(str(tmp_path))
    for provider in (game_data, german, locations):
        registry.add_resource_provider(provider)
    previous = os.environ.get("XDG_DATA_HOME")
    os.environ["XDG_DATA_HOME"] = str(tmp_path)
    import __main__
    import adventure
    stub_module, stub_database = sys.modules["adventure.text"], getattr(__main__, "text_database", None)
    sys.modules["adventure.text"] = adventure.text = load_text_database()
    utils.Python_embedder.init_text_db("english")

    module = load_demo()
    game = module.tolbek4.Tolbek4()
    game.init(False)
    demo = module.Demo(game, module.Locations(utils.Config_file("locations.conf")))
    ui = module.interface.Interface(demo)
    demo.interface = ui
    demo.go_to("dock")
    made = Demo_run(module, game, demo, ui)
    made.idle()
    yield made
    ui.close()
    demo.close()
    # A failed test's traceback keeps `made`: the game must not stay with it.
    made.game = made.demo = made.ui = None
    del ui, demo
    del game
    sys.modules["adventure.text"] = adventure.text = stub_module
    __main__.text_database = stub_database
    for provider in (locations, german, game_data):
        registry.remove_resource_provider(provider)
    os.environ["XDG_DATA_HOME"] = previous or ""


def test_the_game_starts_on_a_main_menu_that_holds_the_scene(run):
    menu = run.ui.main_menu
    assert menu is not None and menu.is_visible()
    assert (menu.get_x(), menu.get_y(), menu.get_width(), menu.get_height()) == (332, 219, 360, 330)
    assert run.ui.blocking()
    # The scene takes no click while the menu is open.
    scene_clicks = []
    run.demo.walks.clicked = lambda x, y: scene_clicks.append((x, y))
    run.click(1000, 400)
    assert scene_clicks == []
    # "New game", where the menu shows it.
    run.click(391, 317)
    assert menu.is_closed()
    assert not run.ui.blocking()
    assert run.ui.hud is not None and run.ui.dialog is not None
    assert run.ui.dialog.get_text("line").startswith("The storm"), run.ui.dialog.get_text("line")
    # The dialog line lets clicks through to the scene; the HUD keeps its own.
    run.click(1000, run.ui.dialog.get_y() + 5)
    run.click(1000, run.ui.hud.get_y() + 5)
    assert scene_clicks == [(1000, run.ui.dialog.get_y() + 5)]


def test_escape_opens_the_menu_as_a_modal_window_and_it_quits(run):
    run.ui.new_game()
    run.key(KEY_ESCAPE)
    menu = run.ui.menu
    assert menu is not None and run.ui.blocking()
    manager = xul_embed.Xul_embed.get_instance().get_window_manager()
    with pytest.raises(RuntimeError):
        manager.set_window_event_transparent(menu, True)
    # The menu has the keys: Escape closes it again.
    run.key(KEY_ESCAPE)
    assert menu.is_closed() and not run.ui.blocking()

    class Closing(utils.Event_listener):
        closed = False

        def handle_event(self, event):
            Closing.closed = True

    listener = Closing()
    run.context.add_event_listener("window_close", listener)
    run.key(KEY_ESCAPE)
    # Tab through resume, save, load and settings to quit.
    for _ in range(5):
        run.key(KEY_TAB)
    run.key(13)
    run.context.remove_event_listener("window_close", listener)
    assert Closing.closed


def test_settings_store_volumes_by_the_media_controllers_formula(run):
    volume = sfx_api.Media_controller
    run.ui.open_settings()
    settings = run.ui.settings
    config = run.hub.get_config()
    assert settings.get_value("volume_music") == str(round(volume.volume_2_percent(config.get_value_int(
        "sound.volume_music"))))
    assert settings.get_value("volume_music") == "25"  # the default -2000
    run.key(KEY_TAB)
    run.key(KEY_HOME)
    assert config.get_value("sound.volume_ambient") == "-10000"
    run.key(KEY_RIGHT)
    assert config.get_value("sound.volume_ambient") == str(volume.percent_to_volume(1, -10000, 0)) == "-6666"
    assert settings.get_text("volume_ambient_percent") == "1%"
    # The language: German texts in every open document, English again.
    for _ in range(5):
        run.key(KEY_TAB)
    run.key(KEY_DOWN)
    run.idle()
    assert settings.get_text("title") == "Einstellungen"
    assert config.get_value("options.language") == "german"
    run.key(KEY_UP)
    run.idle()
    assert settings.get_text("title") == "Settings"
    run.key(KEY_ESCAPE)
    assert settings.is_closed()


def test_save_slots_are_written_whole_and_damaged_ones_marked(run):
    save_slots = run.module.interface.save_slots

    class Chosen:
        def __init__(self, id):
            self.id = id

        def get_element_id(self):
            return self.id

    app_data = run.hub.get_app_data_path()
    run.ui.new_game()
    run.ui.open_slots("save")
    run.ui.choose_slot(Chosen("slot_3"))
    assert run.ui.slots is None
    assert not os.path.exists(save_slots.slot_path(app_data, 3) + ".tmp")
    slot = save_slots.read(app_data, 3)
    assert slot.state == "saved" and slot.data["location"] == "dock"
    with open(save_slots.slot_path(app_data, 3), "r+", encoding="utf-8") as f:
        text = f.read().replace("dock", "cliff")
        f.seek(0)
        f.write(text)
    with open(save_slots.slot_path(app_data, 5), "wb") as f:
        f.write(b"\xff\xfe garbage")
    run.ui.open_slots("load")
    slots = run.ui.slots
    assert "damaged" in slots.get_attribute("slot_3", "class")
    assert slots.get_text("slot_5_text") == "damaged"
    assert slots.get_text("slot_1_text") == "empty"
    run.ui.choose_slot(Chosen("slot_3"))
    assert run.ui.slots is slots and not slots.is_closed()
    slots.close()
