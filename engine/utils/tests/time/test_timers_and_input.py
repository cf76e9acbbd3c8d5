"""Clocks, timers, update groups, tasks and input events from scripts."""

import gc
import weakref

import _utils
import pytest

from engine import utils


@pytest.fixture
def clocks():
    saved = utils.cvar.g_real_time, utils.cvar.g_game_time
    yield utils.cvar
    utils.cvar.g_real_time, utils.cvar.g_game_time = saved


def test_clocks_are_read_and_written_through_cvar(clocks):
    clocks.g_game_time = 12.5
    assert clocks.g_game_time == 12.5
    for name in ["g_real_time", "g_game_time"]:
        with pytest.raises(TypeError, match=f"^in variable '{name}' of type 'double'$"):
            setattr(clocks, name, "soon")


class Timer_listener(utils.Event_listener):
    def __init__(self):
        super().__init__()
        self.fired = []

    def handle_event(self, event):
        self.fired.append((type(event).__name__, event.get_timer_id(), event.get_timer_type()))
        # The target comes as the Timers object that dispatched the event.
        self.rest = event.get_target().get_rest_time(event.get_timer_id())


def test_timers_fire_as_timer_events_to_script_listeners(clocks):
    clocks.g_real_time, clocks.g_game_time = 10.0, 0.0
    timers = utils.Timers()
    listener = Timer_listener()
    timers.add_event_listener("timer", listener)

    once = timers.add_real_timer(1.0, False)
    every = timers.add_game_timer(0.5, True)
    assert timers.get_timer_type(once) == "real"
    assert timers.get_rest_time(every) == pytest.approx(0.5)

    clocks.g_real_time, clocks.g_game_time = 11.0, 2.2
    timers.update_real_timers(11.0)
    timers.update_game_timers(2.2)
    assert listener.fired == [("Timer_event", once, "real")] + [("Timer_event", every, "game")] * 4
    assert timers.get_timer_type(once) == "timer not found"
    assert timers.get_rest_time(once) == -1

    assert listener.rest == pytest.approx(0.3)  # the last firing was due at 2.0, the next at 2.5
    timers.remove_timer(every)
    with pytest.raises(RuntimeError):
        timers.remove_timer(every)


def test_update_group_keeps_its_members_and_refuses_strangers():
    outer, a, c = utils.Update_group(), utils.Update_group(), utils.Update_group()
    outer.add(a)
    outer.add(c)
    b = utils.Update_group()
    alive = weakref.ref(b)
    outer.insert(b, c)
    del b
    gc.collect()
    assert alive() is not None  # the group keeps a member the script dropped
    outer.update(0.02)
    outer.remove(alive())
    gc.collect()
    assert alive() is None

    outer.remove(a)
    with pytest.raises(RuntimeError, match=r"^Assertion failed! \(found\)\.$"):
        outer.remove(a)
    with pytest.raises(RuntimeError, match=r"^Assertion failed! \(found\)\.$"):
        outer.insert(a, a)
    with pytest.raises(RuntimeError, match=r"^Assertion failed! \(item\)\.$"):
        outer.add(None)


def test_update_event_and_performance_timer():
    target = utils.Event_target()
    event = utils.Update_event(target, 0.02)
    assert event.get_type() == "update"
    assert event.get_elapsed_time() == pytest.approx(0.02)
    first = utils.performance_timer()
    assert utils.performance_timer() >= first


def test_task_queue_suspends_and_resumes():
    queue = utils.Task_queue()
    queue.suspend()
    queue.resume()
    with pytest.raises(RuntimeError, match=r"count_threads == 1"):
        utils.Task_queue(2)


def test_constants():
    assert (_utils.Mouse_event_NO_BUTTON_PRESSED, _utils.Mouse_event_MOUSE_LEFT,
            _utils.Mouse_event_MOUSE_RIGHT, _utils.Mouse_event_MOUSE_MIDDLE) == (-1, 1, 2, 3)
    assert utils.Mouse_event.MOUSE_LEFT == 1
    expected = {"vk_ILLEGAL": -1, "vk_RETURN": 13, "vk_ESCAPE": 27, "vk_SPACE": 32, "vk_0": 48, "vk_9": 57,
                "vk_A": 65, "vk_Z": 90, "vk_NUMPAD0": 96, "vk_NUMPAD9": 105, "vk_F1": 112, "vk_F12": 123,
                "vk_RMENU": 165, "vk_OEM_PERIOD": 190}
    assert {name: getattr(utils, name) for name in expected} == expected


class Input_listener(utils.Event_listener):
    def __init__(self):
        super().__init__()
        self.received = []

    def handle_event(self, event):
        self.received.append(event)


@pytest.mark.parametrize("event_type", ["key_down", "key_up", "key_char"])
def test_key_events_reach_scripts_as_key_events(event_type):
    target = utils.Event_target()
    listener = Input_listener()
    target.add_event_listener(event_type, listener)
    event = utils.Key_event(event_type, target, utils.vk_A, "a", False, True, False)
    target.dispatch_event(event)
    (received,) = listener.received
    assert isinstance(received, utils.Key_event)
    assert (received.get_key_code(), received.get_char(), received.is_ctrl()) == (utils.vk_A, "a", True)


@pytest.mark.parametrize("event_type", ["button_down", "button_up", "mouse_move", "mouse_wheel"])
def test_mouse_events_reach_scripts_as_mouse_events(event_type):
    target = utils.Event_target()
    listener = Input_listener()
    target.add_event_listener(event_type, listener)
    event = utils.Mouse_event(event_type, target, utils.Mouse_event.MOUSE_LEFT, 10, -20, 1.0,
                              False, False, True, False)
    target.dispatch_event(event)
    (received,) = listener.received
    assert isinstance(received, utils.Mouse_event)
    assert (received.get_x(), received.get_y(), received.get_wheel_delta()) == (10, -20, 1.0)


def test_input_events_of_the_wrong_type_are_refused():
    target = utils.Event_target()
    with pytest.raises(RuntimeError, match=r'^Assertion failed! \(type=="key_down"'):
        utils.Key_event("idle", target, 0, "", False, False, False)
    with pytest.raises(RuntimeError, match=r'^Assertion failed! \(type=="button_down"'):
        utils.Mouse_event("idle", target, -1, 0, 0, 0.0, False, False, False, False)
    with pytest.raises(NotImplementedError, match="^No matching function for overloaded 'new_Key_event'$"):
        _utils.new_Key_event("key_down", target)
