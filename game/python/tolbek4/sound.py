"""The island's sounds: surf at the harbour's water's edge (a 3D sound,
heard from where the camera stands), wind on the cliff path and in the lamp
room, gulls crying now and then over the harbour, and the island's tune,
streamed from its file and started again whenever it ends.

Volumes come from the settings, in hundredths of a decibel as the settings
page stores them: sound.volume_ambient (surf, wind), sound.volume_music
(the tune), sound.volume_sfx (gulls) and sound.volume_speech (the closing
film's narration, see film.py). Scripts that change them call
apply_volumes()."""

import sys

from engine import sfx_api, utils

SOUNDS = "sounds/"
# Engine world points (centimetres): the surf where the quay meets the water
# left of the pier, the gulls high over the water.
WAVES_AT = utils.Vector3(-500.0, -250.0, -110.0)
GULLS_AT = (utils.Vector3(600.0, -900.0, 700.0), utils.Vector3(-300.0, -1200.0, 900.0))
# Surf and gulls carry about as far as the harbour is wide.
MIN_DISTANCE = 600.0
MAX_DISTANCE = 6000.0
GULL_SECONDS = 3.5
SILENCE = -10000
FADE_SECONDS = 1.5
LOOPS = {"harbour": ("waves",), "path": ("wind",), "lantern_room": ("wind",)}


def log(message):
    caller = sys._getframe(1)
    utils.log_message("tolbek4", "INFO", caller.f_code.co_filename, caller.f_lineno, message)


def setting_volume(config, key):
    """A volume setting; the minimum when it is missing or not a number."""
    if not config.has_value(key):
        return SILENCE
    try:
        return int(config.get_value(key))
    except ValueError:
        return SILENCE


def camera_position(scene):
    """Where the scene's adventure camera stands, from its manifest."""
    manifest = scene.get_manifest()
    name = "camera"
    if manifest.has_value("adventure_scene.adventure_camera"):
        name = manifest.get_value("adventure_scene.adventure_camera")
    return utils.Vector3(*(manifest.get_value_float("%s.pos_%s" % (name, axis)) for axis in "xyz"))


class Soundscape(utils.Event_listener):
    """Starts and fades the sounds of each location the keeper reaches."""

    def __init__(self, hub, timers):
        super().__init__()
        self.hub = hub
        self.timers = timers
        self.context = hub.get_audio_context()
        self.controller = hub.get_media_controller()
        self.volumes = {}
        self.read_volumes()
        self.loops = {name: self.load(name + ".ogg", name == "waves") for name in ("waves", "wind")}
        self.loops["waves"].set_position(WAVES_AT)
        gull = self.load("gull.ogg", True)
        # The second gull cries with the first one's samples.
        second = self.context.create_sound_buffer()
        second.duplicate(gull)
        self.controller.add_sound(second)
        self.gulls = (gull, second)
        for buffer, position in zip(self.gulls, GULLS_AT):
            buffer.set_position(position)
        for buffer in list(self.loops.values()) + list(self.gulls):
            buffer.set_min_distance(MIN_DISTANCE)
            buffer.set_max_distance(MAX_DISTANCE)
        self.active = set()
        self.stop = None
        self.cries = 0
        self.music = None
        self.start_music()
        self.gull_timer = timers.add_game_timer(GULL_SECONDS, True)
        timers.add_event_listener("timer", self)

    def read_volumes(self):
        config = self.hub.get_config()
        for group in ("ambient", "music", "sfx", "speech"):
            self.volumes[group] = setting_volume(config, "sound.volume_" + group)

    def apply_volumes(self):
        """Reads the four volume settings again and gives them to what plays."""
        self.read_volumes()
        for name in self.active:
            self.loops[name].set_volume(self.volumes["ambient"])
        for gull in self.gulls:
            gull.set_volume(self.volumes["sfx"])
        if self.music:
            self.music.set_volume(self.volumes["music"])

    def load(self, name, three_d=False):
        buffer = self.context.create_sound_buffer()
        self.controller.load_sound(SOUNDS + name, buffer, three_d)
        self.controller.add_sound(buffer)
        buffer.add_event_listener("on_sfx_volume_fade_end", self)
        return buffer

    def start_music(self):
        buffer = self.context.create_sound_buffer()
        stream = sfx_api.Media_Stream.create_media_stream(self.context)
        stream.connect(buffer)
        stream.load(SOUNDS + "music.ogg")
        buffer.set_volume(self.volumes["music"])
        self.music_id = self.controller.add_sound(buffer)
        buffer.add_event_listener("media", self)
        self.music = buffer
        log("the island's tune plays")

    def enter(self, stop, scene):
        """The keeper reaches a location: the listener goes to its camera, its
        loops fade in and the others out."""
        self.stop = stop
        self.read_volumes()
        if scene:
            scene.set_listener_position(camera_position(scene))
        wanted = set(LOOPS.get(stop, ()))
        minimum = SILENCE
        for name in wanted - self.active:
            loop = self.loops[name]
            loop.set_volume(minimum)
            loop.play(True)
            loop.fade(self.volumes["ambient"], FADE_SECONDS)
            log("%s fades in at %s" % (name, stop))
        for name in self.active - wanted:
            self.loops[name].fade(minimum, FADE_SECONDS)
        self.active = wanted

    def close(self):
        self.timers.remove_timer(self.gull_timer)
        self.timers.remove_event_listener("timer", self)
        for buffer in self.loops.values():
            buffer.remove_event_listener("on_sfx_volume_fade_end", self)
        self.gulls[0].remove_event_listener("on_sfx_volume_fade_end", self)
        if self.music:
            self.music.remove_event_listener("media", self)

    def handle_event(self, event):
        kind = event.get_type()
        if kind == "timer" and event.get_timer_id() == self.gull_timer:
            if self.stop == "harbour":
                gull = self.gulls[self.cries % 2]
                gull.set_volume(self.volumes["sfx"])
                gull.set_current_play_position(0)
                gull.play()
                self.cries += 1
        elif kind == "on_sfx_volume_fade_end":
            # A loop faded out is stopped; one faded in plays on.
            for name, loop in self.loops.items():
                if name not in self.active and loop.get_volume() <= loop.get_min_volume():
                    loop.stop()
        elif kind == "media":
            # The tune ended: its buffer goes, and it starts again.
            self.music.remove_event_listener("media", self)
            self.controller.remove_sound(self.music_id)
            self.start_music()
