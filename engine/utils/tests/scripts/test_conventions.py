"""The wrapping conventions every script module follows: flat function
names, argument errors, overload resolution and shared types."""

import importlib

import pytest

from engine import gfx_api, utils


def flat(module_name):
    return importlib.import_module(module_name)


@pytest.mark.parametrize("module_name, names", [
    ("_utils", [
        "new_Event", "delete_Event", "Event_get_type", "Event_get_target", "Event_swigregister",
        "new_Event_target", "Event_target_add_event_listener", "Event_target_remove_event_listener",
        "Event_target_dispatch_event", "new_Event_listener", "Event_listener_handle_event",
        "disown_Event_listener",
        "new_Stringvec", "Stringvec___getitem__", "Stringvec___len__", "Stringvec_iterator",
        "SwigPyIterator_next", "SwigPyIterator_value",
        "System_info_list_files", "System_info_get_time", "new_System_info",
        "Detailed_time_year_get", "Detailed_time_year_set", "new_Detailed_time",
        "string_split", "strip_whitespace", "log_message",
    ]),
    ("_resources_api", [
        "Resources_init_instance", "Resources_get_instance", "Resources_release", "Resources_find_resources",
        "Resources_has_resource", "Resources_get_resource", "Resources_set_preload_cache_size",
        "Resources_add_resource_provider", "Resources_remove_resource_provider", "Resources_swigregister",
        "delete_Resource", "Resource_seek", "Resource_read", "Resource_get_data", "Resource_get_size",
        "Resource_eof", "Resource_set_priority", "Resource_provider_get_revision",
        "Resource_provider_find_resources", "Resource_provider_get_resource", "delete_Resource_provider",
        "new_Filesystem_provider", "delete_Filesystem_provider", "Filesystem_provider_has_resource",
        "new_Archive_provider", "delete_Archive_provider", "Archive_provider_get_revision",
        "SwigPyIterator_next",
    ]),
])
def test_flat_function_names(module_name, names):
    module = flat(module_name)
    missing = [name for name in names if not callable(getattr(module, name, None))]
    assert missing == []


def test_every_script_module_is_importable_with_its_proxy():
    for name in ["utils", "gfx_api", "sfx_api", "resources_api", "xul_embed", "xul_plugin", "tolbek4"]:
        proxy = importlib.import_module("engine." + name)
        assert proxy.__name__ == "engine." + name
        assert flat("_" + name)


@pytest.mark.parametrize("call, error, message", [
    (lambda: utils.string_split(3, ","), TypeError,
     "in method 'string_split', argument 1 of type 'std::string const &'"),
    (lambda: utils.Event_target().add_event_listener("idle", 5), TypeError,
     "in method 'Event_target_add_event_listener', argument 3 of type 'Event_listener *'"),
    (lambda: utils.Event_target().dispatch_event(None), ValueError,
     "invalid null reference in method 'Event_target_dispatch_event', argument 2 of type 'Event &'"),
    (lambda: utils.System_info.time_to_detailed_time(0, None), ValueError,
     "invalid null reference in method 'System_info_time_to_detailed_time', argument 2 of type 'Detailed_time &'"),
    (lambda: utils.Stringvec(1, 2, 3, 4), NotImplementedError,
     "No matching function for overloaded 'new_Stringvec'"),
    (lambda: flat("_utils").Stringvec_resize(utils.Stringvec(), "x"), NotImplementedError,
     "No matching function for overloaded 'Stringvec_resize'"),
])
def test_argument_errors(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert str(raised.value) == message


def test_values_cross_between_script_and_engine_types():
    time = utils.Detailed_time()
    utils.System_info.time_to_detailed_time(0, time)
    assert (time.year, time.month, time.day, time.day_of_week) == (1601, 1, 1, 1)
    assert utils.strip_whitespace("\tkeep \n") == "keep "
    assert isinstance(utils.System_info.get_time(), int)
    assert utils.System_info.get_time() > 2 ** 32  # signed 64-bit values stay whole


def test_objects_cross_between_modules():
    # A sequence of _gfx_api holding values of _utils, handed to _utils.
    targets = gfx_api.Targets([utils.Vector3(1, 2, 3), utils.Vector3(5, 6, 7)])
    assert isinstance(targets[1], utils.Vector3) and targets[1].y == 6
    curve = utils.Curve_vector3()
    curve.set_knots(2, targets, [0.0, 1.0])
    middle = curve.get_curve(0.5)
    assert (middle.x, middle.y, middle.z) == (3, 4, 5)
    assert len(targets[:1]) == 1 and [v.z for v in targets] == [3, 7]


def test_characters_is_an_empty_sequence_until_picking_fills_it():
    characters = utils.Characters()
    assert not characters and len(characters) == 0
