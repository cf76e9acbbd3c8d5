"""Region triggers from scripts: the names, the event a script listener
receives, and a trigger made without a game hub."""

import os

import pytest

from engine import gfx_api, resources_api, utils

GAME_FOLDER = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "game")


@pytest.fixture
def hub():
    registry = resources_api.Resources.find_instance() or resources_api.Resources.init_instance(False)
    game = resources_api.Filesystem_provider(os.path.abspath(GAME_FOLDER))
    registry.add_resource_provider(game)
    created = utils.Game_hub.init_instance("trigger_script_test", gfx_api.Host_window(), False)
    yield created
    utils.Game_hub.release()
    registry.remove_resource_provider(game)


class Recorder(utils.Event_listener):
    def __init__(self):
        super().__init__()
        self.events = []

    def handle_event(self, event):
        self.events.append((type(event).__name__, event.get_region_identifier(), event.get_object_identifier(),
                            event.is_enter_event(), event.get_target()))


def test_regions_count_from_zero_and_events_reach_script_listeners(hub):
    trigger = utils.Region_trigger()
    assert [trigger.add_region(0, 0, 10, 10), trigger.add_region(-5.5, 2, 3, 4.25)] == [0, 1]
    recorder = Recorder()
    trigger.add_event_listener("region_trigger", recorder)
    event = utils.Region_trigger_event(trigger, 7, "keeper", True)
    assert event.get_type() == "region_trigger"
    trigger.dispatch_event(event)
    name, region, who, enter, target = recorder.events[0]
    assert (name, region, who, enter) == ("Region_trigger_event", 7, "keeper", True)
    assert isinstance(target, utils.Region_trigger)
    # Game steps without characters in a scene change nothing.
    hub.dispatch_event(utils.Update_event(hub, 0.02))
    assert len(recorder.events) == 1
    trigger.remove_event_listener("region_trigger", recorder)


def test_a_trigger_needs_the_game_hub():
    with pytest.raises(RuntimeError, match="no game hub"):
        utils.Region_trigger()
