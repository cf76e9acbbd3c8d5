"""The closing film: the lighthouse lights its lamp again. A video sprite
shows its pictures over the current location, and its sound (a narration
over the sea) plays from the same file at the speech volume. The file's
annotation track "subtitles" carries text ids; each is shown on the
on-screen display when it falls due."""

import sys

import __main__
from engine import gfx_api, sfx_api, utils

FILM = "films/closing.ogv"
SPRITE_ID = "closing_film"


def log(message):
    caller = sys._getframe(1)
    utils.log_message("tolbek4", "INFO", caller.f_code.co_filename, caller.f_lineno, message)


class Film(utils.Event_listener):
    """Plays the film once over a scene; `on_subtitle(text)` and `on_end()`
    are called as it goes."""

    def __init__(self, hub, speech_volume, on_subtitle=None, on_end=None):
        super().__init__()
        self.hub = hub
        self.speech_volume = speech_volume
        self.on_subtitle = on_subtitle
        self.on_end = on_end
        self.scene = None
        self.sound = None
        self.sound_id = None
        self.stream = None
        self.subtitles = []
        self.ended = False

    def play(self, scene):
        self.scene = scene
        # The sprite goes to the scenery, which draws it over the location.
        scene.get_scenery().add_sprite(gfx_api.Video_sprite(FILM, SPRITE_ID))
        context = self.hub.get_audio_context()
        self.sound = context.create_sound_buffer()
        self.stream = sfx_api.Media_Stream.create_media_stream(context)
        self.stream.connect(self.sound)
        self.stream.load(FILM)
        self.sound.set_volume(self.speech_volume)
        self.sound_id = self.hub.get_media_controller().add_sound(self.sound)
        self.stream.add_event_listener("annotation", self)
        self.sound.add_event_listener("media", self)
        gfx_api.OSD.enable()
        log("the closing film plays")

    def close(self):
        """Takes the film off the scene; its sound goes with the controller."""
        if not self.sound:
            return
        self.sound.remove_event_listener("media", self)
        self.stream.remove_event_listener("annotation", self)
        self.hub.get_media_controller().remove_sound(self.sound_id)
        self.sound = self.stream = None
        if self.scene and self.scene.get_scenery().get_sprite(SPRITE_ID):
            self.scene.get_scenery().remove_sprite(SPRITE_ID)

    def handle_event(self, event):
        kind = event.get_type()
        if kind == "annotation" and event.get_annotation_id() == "subtitles":
            text = __main__.text_database.get_text(event.get_annotation_data())
            self.subtitles.append(text)
            gfx_api.OSD.add_line(text)
            log("subtitle: %s" % text)
            if self.on_subtitle:
                self.on_subtitle(text)
        elif kind == "media" and not self.ended:
            self.ended = True
            log("the closing film ends")
            if self.on_end:
                self.on_end()
