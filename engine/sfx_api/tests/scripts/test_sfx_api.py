"""Sound, music and video from scripts: the names of _sfx_api, who owns
what, refusals as exceptions, and events reaching script listeners."""

import gc
import os
import time

import _gfx_api
import _sfx_api
import _utils
import pytest

from engine import gfx_api, resources_api, sfx_api, utils

SOUND_THEME = "/usr/share/sounds/freedesktop/stereo"
CLIPS = os.path.join(os.path.dirname(__file__), "..", "data", "clips")


@pytest.fixture
def registry():
    existing = resources_api.Resources.find_instance()
    return existing if existing else resources_api.Resources.init_instance(False)


@pytest.fixture
def sounds(registry):
    theme = resources_api.Filesystem_provider(SOUND_THEME)
    clips = resources_api.Filesystem_provider(os.path.abspath(CLIPS))
    registry.add_resource_provider(theme)
    registry.add_resource_provider(clips)
    yield
    registry.remove_resource_provider(clips)
    registry.remove_resource_provider(theme)


@pytest.fixture
def hub(sounds):
    created = utils.Game_hub.init_instance("sfx_script_test", gfx_api.Host_window(), False)
    yield created
    utils.Game_hub.release()


class Recorder(utils.Event_listener):
    """Keeps what each event says while it lasts (the engine's events live
    only for their dispatch): type, script class, target, annotation."""

    def __init__(self):
        super().__init__()
        self.events = []

    def handle_event(self, event):
        annotation = None
        if isinstance(event, utils.Annotation_event):
            annotation = (event.get_annotation_id(), event.get_annotation_data())
        self.events.append((event.get_type(), type(event), event.get_target(), annotation))


class Quit_after(utils.Event_listener):
    """Ends the hub's loop after some seconds, or sooner when `done`."""

    def __init__(self, hub, seconds, done):
        super().__init__()
        self.hub, self.end, self.done = hub, time.monotonic() + seconds, done

    def handle_event(self, event):
        if time.monotonic() > self.end or self.done():
            self.hub.quit()
        time.sleep(0.002)


def run(hub, seconds, done=lambda: False):
    quitter = Quit_after(hub, seconds, done)
    hub.add_event_listener("idle", quitter)
    hub.run()
    hub.remove_event_listener("idle", quitter)


NAMES = {
    _sfx_api: {
        "Sound_buffer": "create_sound_buffer lock unlock play is_playing stop set_current_play_position "
                        "get_current_play_position set_position duplicate set_min_distance set_max_distance "
                        "check_position_notify set_volume get_volume restore_volume mute_volume set_media_stream "
                        "fire_event can_fire_event destroy is_pause pause resume fade get_min_volume "
                        "get_max_volume update on_remove_sound swigregister",
        "Media_controller": "m_next_sound_id_get m_next_sound_id_set m_next_stream_id_get m_next_stream_id_set "
                            "create_media_controller load_media_file load_sound get_sound update handle_event "
                            "add_sound add_stream remove_sound remove_stream percent_to_volume volume_2_percent "
                            "swigregister",
        "Media_Stream": "create_media_stream connect flush load load_ogg get_resource stop destroy "
                        "remove_listeners swigregister",
        "Audio_context": "create_audio_context init set_window create_sound_buffer is_sound_available "
                         "get_audio_3d_listener m_media_controller_set m_media_controller_get swigregister",
    },
    _utils: {
        "Media_events": "swigregister",
        "Annotation_event": "get_annotation_id get_annotation_data swigregister",
        "Game_hub": "get_audio_context get_media_controller",
    },
    _gfx_api: {
        "Animated_sprite": "get_width get_height render render_z_buffer get_z_value has_z contains set_position "
                           "next_frame play play_backward get_animation_length pause stop is_looping set_looping "
                           "is_pingpong set_pingpong get_frame_count get_frame_time get_first_frame "
                           "set_first_frame get_last_frame set_last_frame set_current_frame reset "
                           "commit_texture_data swigregister",
        "Video_sprite": "get_width get_height render render_z_buffer get_z_value has_z contains set_position "
                        "next_frame play play_backward get_animation_length pause is_looping set_looping "
                        "get_frame_count get_frame_time get_first_frame set_first_frame get_last_frame "
                        "set_last_frame set_current_frame swigregister",
        "Adventure_scene": "set_listener_object set_listener_position",
    },
}


def test_the_flat_names_scripts_use_exist():
    missing = []
    for module, classes in NAMES.items():
        for cls, methods in classes.items():
            for method in methods.split():
                if not hasattr(module, "%s_%s" % (cls, method)):
                    missing.append("%s.%s_%s" % (module.__name__, cls, method))
    for module, cls in ((_sfx_api, "Media_controller"), (_sfx_api, "Sound_buffer"), (_utils, "Media_events"),
                        (_utils, "Annotation_event"), (_gfx_api, "Animated_sprite"), (_gfx_api, "Video_sprite")):
        for prefix in ("new_", "delete_"):
            if cls in ("Sound_buffer",) and prefix == "new_":
                continue
            if not hasattr(module, prefix + cls):
                missing.append("%s.%s%s" % (module.__name__, prefix, cls))
    for module, name in ((_gfx_api, "cast_to_animated_sprite"), (_sfx_api, "delete_Media_Stream"),
                         (_sfx_api, "delete_Audio_context")):
        if not hasattr(module, name):
            missing.append("%s.%s" % (module.__name__, name))
    assert missing == []
    assert (_sfx_api.cvar.Media_controller_m_next_sound_id, _sfx_api.cvar.Media_controller_m_next_stream_id) >= (0, 0)


def test_volumes_convert_between_percent_and_hundredths_of_a_decibel():
    assert sfx_api.Media_controller.percent_to_volume(100, -10000, 0) == 0
    assert sfx_api.Media_controller.percent_to_volume(10, -10000, 0) == -3333
    assert sfx_api.Media_controller.percent_to_volume(0.05, -10000, 0) == -10000
    assert sfx_api.Media_controller.volume_2_percent(0) == pytest.approx(100.0)
    assert sfx_api.Media_controller.volume_2_percent(-3333) == pytest.approx(10.0, abs=0.01)


def test_ids_count_from_the_shared_variables(hub):
    controller = hub.get_media_controller()
    assert isinstance(controller, sfx_api.Media_controller)
    context = hub.get_audio_context()
    _sfx_api.cvar.Media_controller_m_next_sound_id = 40
    first = context.create_sound_buffer()
    second = sfx_api.Sound_buffer.create_sound_buffer(context)
    assert first.thisown
    assert controller.add_sound(first) == "sound_40"
    assert not first.thisown
    assert controller.add_sound(second) == "sound_41"
    assert controller.add_sound(first) == "sound_40"
    assert _sfx_api.cvar.Media_controller_m_next_sound_id == 42
    with pytest.raises(RuntimeError, match=r"^Assertion failed! \(buffer\)\.$"):
        controller.add_sound(None)
    assert controller.get_sound("sound_41") is not None
    assert controller.get_sound("nothing") is None
    controller.remove_sound("sound_40")
    controller.remove_sound("sound_41")
    controller.update(0.02)
    del first, second
    gc.collect()


def test_a_loaded_sound_plays_pauses_fades_and_reports_its_cursors(hub):
    context = hub.get_audio_context()
    controller = hub.get_media_controller()
    buffer = context.create_sound_buffer()
    assert controller.load_sound("complete.oga", buffer, False) == ""
    buffer.set_volume(-600)
    buffer.play(True)
    assert buffer.is_playing()
    play, write = buffer.get_current_play_position()
    assert isinstance(play, int) and isinstance(write, int)
    buffer.pause()
    assert buffer.is_pause() and not buffer.is_playing()
    buffer.resume()
    assert buffer.is_playing()
    recorder = Recorder()
    buffer.add_event_listener("on_sfx_volume_fade_end", recorder)
    assert buffer.fade(0, 1.0) == -600
    for _ in range(2):
        buffer.update(0.5)
    assert buffer.get_volume() == 0
    assert [event[0] for event in recorder.events] == ["on_sfx_volume_fade_end"]
    buffer.remove_event_listener("on_sfx_volume_fade_end", recorder)
    with pytest.raises(RuntimeError, match=r"^Assertion failed! \(false\)\.$"):
        buffer.lock()
    buffer.stop()
    assert buffer.destroy()
    assert not buffer.thisown
    del buffer
    gc.collect()


def test_a_streamed_sound_ends_with_media_whose_target_is_the_buffer(hub):
    context = hub.get_audio_context()
    controller = hub.get_media_controller()
    buffer = context.create_sound_buffer()
    stream = sfx_api.Media_Stream.create_media_stream(context)
    assert not stream.thisown
    stream.connect(buffer)
    stream.load("bell.oga")
    sound_id = controller.add_sound(buffer)
    recorder = Recorder()
    buffer.add_event_listener("media", recorder)
    run(hub, 5, lambda: recorder.events)
    assert len(recorder.events) == 1
    kind, cls, target, _ = recorder.events[0]
    assert kind == "media" and cls is utils.Media_events
    assert isinstance(target, sfx_api.Sound_buffer)
    assert target.get_volume() == buffer.get_volume()
    buffer.remove_event_listener("media", recorder)
    controller.remove_sound(sound_id)


def test_annotations_reach_script_listeners(hub):
    context = hub.get_audio_context()
    buffer = context.create_sound_buffer()
    stream = hub.get_media_controller().load_media_file("annotated.ogg")
    stream.connect(buffer)
    stream.load("annotated.ogg")
    recorder = Recorder()
    stream.add_event_listener("annotation", recorder)
    run(hub, 5, lambda: len(recorder.events) >= 2)
    assert [event[3] for event in recorder.events[:2]] == [("cues", "first"), ("cues", "second")]
    assert recorder.events[0][1] is utils.Annotation_event
    stream.remove_event_listener("annotation", recorder)
    hub.get_media_controller().add_sound(buffer)


def test_files_that_cannot_be_played_are_refused(hub):
    context = hub.get_audio_context()
    buffer = context.create_sound_buffer()
    controller = hub.get_media_controller()
    with pytest.raises(RuntimeError, match=r"^failure on providing resource, missing\.ogg does not exist$"):
        controller.load_sound("missing.ogg", buffer, False)
    with pytest.raises(RuntimeError, match=r"^Assertion failed! \(result==0\)\.$"):
        controller.load_sound("six_channels.ogg", buffer, False)
    stream = sfx_api.Media_Stream.create_media_stream(context)
    with pytest.raises(RuntimeError, match=r"^Assertion failed! \(sound_buffer\)\.$"):
        stream.connect(None)
    while not stream.destroy():
        pass


def test_the_listener_follows_the_scene_and_sprites_need_their_files(hub, registry, tmp_path):
    (tmp_path / "scenes" / "quiet").mkdir(parents=True)
    (tmp_path / "scenes" / "quiet" / "scene").write_text("[sprites]\nbackground=scenes/quiet/b.sprite\n")
    scenes = resources_api.Filesystem_provider(str(tmp_path))
    registry.add_resource_provider(scenes)
    scene = gfx_api.Adventure_scene("scenes/quiet")
    scene.set_listener_position(utils.Vector3(1, 2, 3))
    scene.set_listener_position(1.0, 2.0, 3.0)
    scene.set_listener_object(None)
    with pytest.raises(RuntimeError):
        gfx_api.Animated_sprite("missing.asprite", "gull")
    with pytest.raises(RuntimeError):
        gfx_api.Video_sprite("missing.ogv", "film")
    film = gfx_api.Video_sprite("video_420.ogv", "film")
    assert film.thisown and film.get_width() == 0 and film.has_z()
    assert gfx_api.cast_to_animated_sprite(film) is None
    del film, scene
    gc.collect()
    registry.remove_resource_provider(scenes)


def test_the_context_is_the_hubs_and_its_listener_takes_world_vectors(hub):
    context = hub.get_audio_context()
    assert isinstance(context, sfx_api.Audio_context) and not context.thisown
    assert context.is_sound_available()
    assert context.m_media_controller is not None
    with pytest.raises(RuntimeError, match=r"^Assertion failed! \(m_audio_3d_listener==NULL\)\.$"):
        context.init()
    listener = context.get_audio_3d_listener()
    listener.set_distance_factor(0.01)
    listener.set_position(utils.Vector3(160, 1050, 310))
    listener.set_orientation(utils.Vector3(0, -1, 0), utils.Vector3(0, 0, 1))
    fresh = sfx_api.Audio_context.create_audio_context()
    assert fresh.thisown and not fresh.is_sound_available()
    del fresh
    gc.collect()
