"""Starting the game hub on bad settings and without a data folder, from a
script: the hub starts on what it can use, and the script calls made then
and afterwards succeed; what was worked around is only in the log."""

import os

import pytest

from engine import gfx_api, utils


@pytest.fixture
def data_home(tmp_path):
    previous = os.environ.get("XDG_DATA_HOME")
    os.environ["XDG_DATA_HOME"] = str(tmp_path)
    yield tmp_path
    if utils.Game_hub.is_initialized():
        utils.Game_hub.release()
    if previous is None:
        del os.environ["XDG_DATA_HOME"]
    else:
        os.environ["XDG_DATA_HOME"] = previous


def test_a_refused_window_size_at_start_is_no_exception_later(data_home):
    (data_home / "hubstart").mkdir()
    (data_home / "hubstart" / "hubstart.conf").write_text(
        "[graphics]\nfullscreen=false\nwidth=0\nheight=-768\n[options]\nautosave_slots=3\n")
    hub = utils.Game_hub.init_instance("hubstart")
    context = hub.get_render_context()
    assert (context.get_width(), context.get_height()) == (1024, 768)
    settings = hub.get_config()
    assert settings.get_value("graphics.width") == "1024"
    assert settings.get_value_int("options.autosave_slots") == 3
    hub.write_config()
    assert "width=1024" in (data_home / "hubstart" / "hubstart.conf").read_text()
    utils.Game_hub.release()
    log = next((data_home / "hubstart").glob("hubstart-log-*.log")).read_text()
    assert 'setting graphics.width = "0" cannot be used' in log
    assert 'setting graphics.height = "-768" cannot be used' in log


def test_a_data_folder_that_cannot_be_made_is_no_exception(data_home):
    (data_home / "hubstart").write_text("a file where the data folder belongs")
    # Creating the folder is refused and the log goes to standard error;
    # the hub starts all the same.
    hub = utils.Game_hub.init_instance("hubstart", gfx_api.Host_window(), False)
    assert hub.get_render_context().get_width() == 100
    assert hub.get_config().get_value("graphics.width") == "1024"
    # Saving is the call's own work: its failure is that call's exception.
    with pytest.raises(RuntimeError, match="failure on writing"):
        hub.write_config()
    assert hub.get_game_id() == "hubstart"
    utils.Game_hub.release()
