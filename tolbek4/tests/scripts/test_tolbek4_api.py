"""The game module from scripts: the game object's life, its refusals, and
the adventure scenes it makes."""

import os

import pytest

from engine import gfx_api, resources_api, tolbek4, utils

GAME_FOLDER = os.path.join(os.path.dirname(__file__), "..", "..", "..", "game")


@pytest.fixture
def game(tmp_path):
    registry = resources_api.Resources.find_instance() or resources_api.Resources.init_instance(False)
    provider = resources_api.Filesystem_provider(os.path.abspath(GAME_FOLDER))
    registry.add_resource_provider(provider)
    settings = tmp_path / "kelvara"
    settings.mkdir()
    (settings / "kelvara.conf").write_text("[graphics]\nfullscreen=false\nwidth=64\nheight=48\n")
    previous = os.environ.get("XDG_DATA_HOME")
    os.environ["XDG_DATA_HOME"] = str(tmp_path)
    created = tolbek4.Tolbek4()
    created.init(False)
    yield created
    del created
    registry.remove_resource_provider(provider)
    os.environ["XDG_DATA_HOME"] = previous or ""


def test_the_game_object_starts_and_ends_the_hub(game):
    hub = utils.Game_hub.get_instance()
    assert hub.get_game_id() == "kelvara"
    assert isinstance(game.get_tolbek_render(), tolbek4.Tolbek_render)
    assert isinstance(game.get_timer_manager(), utils.Timers)
    assert gfx_api.Adventure_render.get_instance() is not None
    with pytest.raises(RuntimeError, match=r"^Assertion failed! \(m_render == NULL\)\.$"):
        tolbek4.Tolbek_render.init_instance(False)


def test_scenes_are_adventure_scenes(game):
    manager = utils.Game_hub.get_instance().get_scene_manager()
    scene = tolbek4.Tolbek4.cast_to_adventure_scene(manager.get_scene("scenes/main_menu"))
    assert isinstance(scene, gfx_api.Adventure_scene)
    assert scene.get_memory_demand() == 104857600
    assert tolbek4.Tolbek4.cast_to_adventure_scene(gfx_api.Scene("scenes/credits")) is None


def test_slides_pause_and_switching(game):
    assert game.get_slide_type() == "off"
    game.slide_cut_out("left")
    assert game.get_slide_type() == "left"
    with pytest.raises(RuntimeError, match=r'slide_type=="off"'):
        game.slide_cut_out("sideways")
    game.pause()
    assert game.is_paused()
    game.resume()
    assert game.enable_update_render(False, False)
    assert game.enable_update_render(True, True)
    with pytest.raises(RuntimeError, match=r"m_update_enabled<=1 && m_render_enabled<=1"):
        game.enable_update_render(True, True)


def test_a_locations_cameras_reach_scripts_as_adventure_cameras(game):
    manager = utils.Game_hub.get_instance().get_scene_manager()
    manager.set_current_scene("scenes/harbour")
    scene = tolbek4.Tolbek4.cast_to_adventure_scene(manager.get_current_scene())
    camera = scene.get_current_camera()
    assert isinstance(camera, gfx_api.Adventure_camera)
    assert isinstance(scene.get_adventure_camera(), gfx_api.Adventure_camera)
    assert camera.get_camera_position().y == pytest.approx(1050)
    camera.set_camera_range(0, 1, 0, 1)


def test_handle_event_takes_events_from_scripts(game):
    import _tolbek4
    assert _tolbek4.Tolbek4_handle_event
    hub = utils.Game_hub.get_instance()
    # An "idle" of the hub is a frame; another type the game ignores.
    game.handle_event(utils.Event("idle", hub))
    game.handle_event(utils.Event("nothing_the_game_knows", hub))
    with pytest.raises(ValueError, match="invalid null reference in method 'Tolbek4_handle_event'"):
        game.handle_event(None)
