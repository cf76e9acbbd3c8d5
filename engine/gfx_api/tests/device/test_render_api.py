"""The game hub and its render context from scripts: the singleton's
refusals, ownership of what the context hands out, the constants and the
main loop."""

import gc

import _gfx_api
import _utils
import pytest

from engine import gfx_api, utils


@pytest.fixture
def hub():
    # No user interface: a small hidden window, drawn off screen.
    created = utils.Game_hub.init_instance("script_test", gfx_api.Host_window(), False)
    yield created
    utils.Game_hub.release()


def test_hub_is_refused_before_it_exists_and_after_it_is_released():
    assert not utils.Game_hub.is_initialized()
    with pytest.raises(RuntimeError, match=r"^Assertion failed! \(m_game_hub != NULL\)\.$"):
        utils.Game_hub.get_instance()
    with pytest.raises(RuntimeError, match=r"^Assertion failed! \(m_game_hub != NULL\)\.$"):
        utils.Game_hub.release()


def test_init_instance_takes_one_to_three_arguments(hub):
    with pytest.raises(NotImplementedError, match="^No matching function for overloaded 'Game_hub_init_instance'$"):
        _utils.Game_hub_init_instance("script_test", gfx_api.Host_window(), False, 4)
    with pytest.raises(RuntimeError, match=r"^Assertion failed! \(m_game_hub == NULL\)\.$"):
        utils.Game_hub.init_instance("script_test")


def test_render_context_is_engine_owned_and_survives_its_script_object(hub):
    context = hub.get_render_context()
    assert isinstance(context, gfx_api.Render_context) and not context.thisown
    width = context.get_width()
    del context
    gc.collect()
    assert utils.Game_hub.get_instance().get_render_context().get_width() == width


def test_created_texture_is_owned_by_the_script(hub):
    texture = hub.get_render_context().create_texture(8, 4, _gfx_api.Texture_TF_A8R8G8B8, 0)
    assert texture.thisown
    assert (texture.get_width(), texture.get_height()) == (8, 4)


def test_render_constants():
    expected = {
        "Render_context_CTF_RENDER_TARGET": 1, "Render_context_CTF_NULL_ON_FAILURE": 2,
        "Render_context_CTF_SCRATCH": 4, "Render_context_CTF_AUTOGEN_MIPMAP": 4,
        "Render_context_CDB_16BIT": 1, "Render_context_CDB_32BIT": 2, "Render_context_CDB_24BIT_8BITSTENCIL": 4,
        "Render_context_VET_FLOAT1": 0, "Render_context_VET_FLOAT4": 3, "Render_context_VET_COLOR": 4,
        "Render_context_VEA_POSITION": 0, "Render_context_VEA_COLOR": 3,
        "Render_context_DPT_POINTLIST": 1, "Render_context_DPT_TRIANGLEFAN": 6,
        "Texture_TF_A8R8G8B8": 0, "Texture_TF_X8R8G8B8": 1, "Texture_TF_R5G6B5": 2, "Texture_TF_DXT1": 3,
        "Texture_TF_DXT5": 4,
    }
    assert {name: getattr(_gfx_api, name) for name in expected} == expected


class Frames(utils.Event_listener):
    def __init__(self):
        super().__init__()
        self.count = 0

    def handle_event(self, event):
        self.count += 1
        if self.count == 2:
            raise KeyError("a handler fails during the loop")
        if self.count == 3:
            event.get_target().quit()


def test_main_loop_logs_handler_errors_and_runs_until_quit(hub, capfd):
    frames = Frames()
    hub.add_event_listener("idle", frames)
    hub.run()  # returns without raising what the loop logged
    hub.remove_event_listener("idle", frames)
    assert frames.count == 3
    out = capfd.readouterr().out
    assert "KeyError: 'a handler fails during the loop'" in out
    assert "\tCRITICAL in module 'python_embedder'" in out


def test_a_first_run_has_no_crash_report(hub):
    assert hasattr(_utils, "Game_hub_get_crash_report")
    assert hub.get_crash_report() == ""
