"""Script listeners: dispatch order, changes during a dispatch, the script
type each event arrives as, and what happens when a handler fails."""

import gc
import weakref

import _utils
import pytest

from engine import utils


class Recorder(utils.Event_listener):
    def __init__(self, name, journal, action=None):
        super().__init__()
        self.name = name
        self.journal = journal
        self.action = action

    def handle_event(self, event):
        self.journal.append(self.name)
        if self.action:
            self.action(event)


def listeners(names, journal):
    return {name: Recorder(name, journal) for name in names}


def test_first_registered_listener_is_called_last():
    journal = []
    target = utils.Event_target()
    recorders = listeners("ABCD", journal)
    idle = utils.Event("idle", target)

    target.add_event_listener("idle", recorders["A"])
    target.dispatch_event(idle)
    assert journal == ["A"]

    expected_after = {"B": "BA", "C": "BCA", "D": "BCDA"}
    for name in "BCD":
        journal.clear()
        target.add_event_listener("idle", recorders[name])
        target.dispatch_event(idle)
        assert "".join(journal) == expected_after[name]


def test_listener_removed_by_an_earlier_handler_is_not_called():
    journal = []
    target = utils.Event_target()
    x, y = Recorder("X", journal), Recorder("Y", journal)
    target.add_event_listener("idle", y)  # registered first: called last
    target.add_event_listener("idle", x)
    x.action = lambda event: target.remove_event_listener("idle", y)

    target.dispatch_event(utils.Event("idle", target))
    assert journal == ["X"]


def test_listener_added_during_a_dispatch_waits_for_the_next_one():
    journal = []
    target = utils.Event_target()
    first, late = Recorder("first", journal), Recorder("late", journal)
    first.action = lambda event: target.add_event_listener("idle", late)
    target.add_event_listener("idle", first)

    target.dispatch_event(utils.Event("idle", target))
    assert journal == ["first"]
    journal.clear()
    target.dispatch_event(utils.Event("idle", target))
    assert sorted(journal) == ["first", "late"]


def test_listener_added_twice_is_called_twice_until_one_removal():
    journal = []
    target = utils.Event_target()
    twice = Recorder("T", journal)
    target.add_event_listener("idle", twice)
    target.add_event_listener("idle", twice)
    target.dispatch_event(utils.Event("idle", target))
    assert journal == ["T", "T"]

    journal.clear()
    target.remove_event_listener("idle", twice)
    target.dispatch_event(utils.Event("idle", target))
    assert journal == ["T"]


def test_removing_an_unregistered_listener_raises_the_logged_text():
    target = utils.Event_target()
    stranger = Recorder("stranger", [])
    with pytest.raises(RuntimeError, match=r"^Assertion failed! \(false\)\.$"):
        target.remove_event_listener("idle", stranger)


@pytest.mark.parametrize("event_type, script_type", [
    ("idle", "Event"),
    ("window_close", "Event"),
    ("action_end", "Event"),
    ("on_initialize", "Event"),
    ("render_and_update_activated", "Event"),
])
def test_handler_receives_the_script_type_of_the_event(event_type, script_type):
    received = []
    target = utils.Event_target()
    listener = Recorder("L", [], action=lambda event: received.append(event))
    target.add_event_listener(event_type, listener)
    dispatched = utils.Event(event_type, target)
    target.dispatch_event(dispatched)

    (event,) = received
    assert type(event).__name__ == script_type
    assert event.this == dispatched.this
    assert event.get_type() == event_type
    assert not event.thisown  # the dispatcher owns the event


@pytest.mark.parametrize("event_type", ["mouse_enter", "mouse_leave", "paint", "no_such_type"])
def test_event_without_a_script_type_is_refused(event_type):
    journal = []
    target = utils.Event_target()
    listener = Recorder("L", journal)
    target.add_event_listener(event_type, listener)
    with pytest.raises(RuntimeError, match=f"^can't convert event '{event_type}' to python type$"):
        target.dispatch_event(utils.Event(event_type, target))
    assert journal == []


class Failing(utils.Event_listener):
    def handle_event(self, event):
        raise KeyError("from the handler")


def test_handler_error_reaches_the_script_that_dispatched():
    journal = []
    target = utils.Event_target()
    later = Recorder("later", journal)
    failing = Failing()
    target.add_event_listener("idle", later)  # called last
    target.add_event_listener("idle", failing)

    with pytest.raises(KeyError, match="from the handler") as raised:
        target.dispatch_event(utils.Event("idle", target))
    # The original traceback comes along, and the other listeners still ran.
    assert raised.traceback[-1].name == "handle_event"
    assert journal == ["later"]


def test_first_handler_error_wins_and_nested_calls_keep_it():
    target = utils.Event_target()
    calls = []

    class Nested(utils.Event_listener):
        def handle_event(self, event):
            # An engine call made after an earlier handler failed must not
            # see that failure.
            calls.append(utils.strip_whitespace("\tok\n"))
            raise ValueError("second")

    nested, failing = Nested(), Failing()
    target.add_event_listener("idle", nested)
    target.add_event_listener("idle", failing)  # runs first
    with pytest.raises(KeyError):
        target.dispatch_event(utils.Event("idle", target))
    assert calls == ["ok"]


def test_handler_error_inside_a_nested_dispatch_reaches_the_inner_dispatcher():
    outer, inner = utils.Event_target(), utils.Event_target()
    seen = []

    def dispatch_inner(event):
        try:
            inner.dispatch_event(utils.Event("idle", inner))
        except KeyError as error:
            seen.append(str(error))

    relay = Recorder("relay", [], action=dispatch_inner)
    failing = Failing()
    outer.add_event_listener("idle", relay)
    inner.add_event_listener("idle", failing)
    outer.dispatch_event(utils.Event("idle", outer))
    assert seen == ["'from the handler'"]


def test_abstract_listener_cannot_be_created_or_called():
    with pytest.raises(RuntimeError, match="^accessing abstract class or protected constructor$"):
        utils.Event_listener()

    class Up_call(utils.Event_listener):
        def handle_event(self, event):
            return utils.Event_listener.handle_event(self, event)

    target = utils.Event_target()
    with pytest.raises(RuntimeError, match=r"^Event_listener::handle_event\(event\)\.$"):
        Up_call().handle_event(utils.Event("idle", target))


def test_disowned_listener_lives_on_with_the_engine():
    journal = []
    target = utils.Event_target()
    listener = Recorder("kept", journal)
    alive = weakref.ref(listener)
    target.add_event_listener("idle", listener)

    _utils.disown_Event_listener(listener)
    del listener
    gc.collect()

    assert alive() is not None
    target.dispatch_event(utils.Event("idle", target))
    assert journal == ["kept"]
    target.remove_event_listener("idle", alive())


def test_proxy_disown_hands_the_listener_over_too():
    listener = Recorder("kept", [])
    alive = weakref.ref(listener)
    listener.__disown__()
    del listener
    gc.collect()
    assert alive() is not None


def test_target_keeps_a_registered_listener_alive_until_it_is_removed():
    journal = []
    target = utils.Event_target()
    target.add_event_listener("idle", Recorder("dropped", journal))
    gc.collect()
    target.dispatch_event(utils.Event("idle", target))
    assert journal == ["dropped"]

    listener = Recorder("twice", journal)
    alive = weakref.ref(listener)
    target.add_event_listener("update", listener)
    target.add_event_listener("update", listener)
    del listener
    target.remove_event_listener("update", alive())
    gc.collect()
    assert alive() is not None  # one registration is left
    target.remove_event_listener("update", alive())
    gc.collect()
    assert alive() is None


def test_owned_listener_goes_with_its_script_object():
    target = utils.Event_target()
    listener = Recorder("gone", [])
    alive = weakref.ref(listener)
    assert listener.thisown
    # Having handled an event must leave no reference behind in the engine.
    target.add_event_listener("idle", listener)
    target.dispatch_event(utils.Event("idle", target))
    target.remove_event_listener("idle", listener)
    del listener
    gc.collect()
    assert alive() is None


def test_event_target_is_returned_without_ownership():
    target = utils.Event_target()
    event = utils.Event("idle", target)
    returned = event.get_target()
    assert returned.this == target.this
    assert not returned.thisown
    del returned
    gc.collect()
    # The target is still usable through the object that owns it.
    journal = []
    listener = Recorder("still", journal)
    target.add_event_listener("idle", listener)
    target.dispatch_event(event)
    assert journal == ["still"]
