"""The start module: the engine imports it and calls start() once; the game
runs inside that call and ends when it returns.

The game starts on its main menu (see interface). With a display the player
walks the island: a left click on the floor walks the keeper there
(keeper.py), and where he steps into an exit the view slides to the
neighbouring location; Tab goes to the next location of the tour, F2 shows
the on-screen display, F3 and F4 the height and collision maps, F5 the
keeper's path, F6 plays the closing film, L lights or puts out the lamp of
the lantern room (lamp.py), Escape opens the menu (quitting is done there).
Clicks, pointer moves and keys reach the scene through the interface's
Desktop, so those on the interface stay out of it. Sounds follow the keeper
(sound.py). Without a display the keeper takes the tour alone, walking from
the harbour up the cliff path and through the lighthouse door, the closing
film ends it, and screenshots are written into the folder "screenshots" of
the game directory: the main menu, the settings page and the HUD, then each
location, the harbour again a moment later (its gulls have moved on), each
walk on its way and a subtitled frame of the film (those with the scene
alone)."""

import os
import sys
import traceback

import __main__
from engine import gfx_api, tolbek4, utils, xul_embed

from tolbek4 import film, interface, keeper, lamp, lighting, sound

LOCATIONS = "python/tolbek4/locations.conf"
SCREENSHOT_FOLDER = "screenshots"
DEFAULT_LANGUAGE = "english"

KEY_TAB = 9
KEY_ESCAPE = 27
KEY_F2 = 113
KEY_F3 = 114
KEY_F4 = 115
KEY_F5 = 116
KEY_F6 = 117


def log(message):
    caller = sys._getframe(1)
    utils.log_message("tolbek4", "INFO", caller.f_code.co_filename, caller.f_lineno, message)


def log_failure():
    """Logs the exception being handled, with its traceback, as CRITICAL."""
    caller = sys._getframe(1)
    utils.log_message("tolbek4", "CRITICAL", caller.f_code.co_filename, caller.f_lineno, traceback.format_exc())


def headless():
    return not (os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY"))


def scene_input(hub):
    """Where clicks and keys on the scene arrive: the interface's Desktop
    (input its windows do not take), or the render context when the game
    runs without the interface."""
    manager = xul_embed.Xul_embed.get_instance().get_window_manager()
    return manager.get_desktop() if manager else hub.get_render_context()


class Locations:
    """The tour's stops and each location's exits, from the locations file."""

    def __init__(self, manifest):
        self.stops = list(utils.string_split(manifest.get_value("tour.stops"), ","))
        self.settle_seconds = manifest.get_value_float("tour.settle_seconds")
        self.walk_shot_seconds = manifest.get_value_float("tour.walk_shot_seconds")
        self.walk_seconds = manifest.get_value_float("tour.walk_seconds")
        self.slide_seconds = manifest.get_value_float("transitions.slide_seconds")
        self.manifest = manifest
        self.exits = {}
        for stop in self.stops:
            self.exits[stop] = {side: manifest.get_value("%s.%s" % (stop, side))
                                for side in ("left", "right") if manifest.has_value("%s.%s" % (stop, side))}

    @staticmethod
    def scene_id(stop):
        return "scenes/" + stop


class Demo(utils.Event_listener):
    """Moves between the locations and answers the debug keys."""

    def __init__(self, game, locations, soundscape=None):
        super().__init__()
        self.game = game
        self.locations = locations
        self.soundscape = soundscape
        self.film = None
        self.hub = utils.Game_hub.get_instance()
        self.context = self.hub.get_render_context()
        self.renderer = game.get_tolbek_render()
        self.timers = game.get_timer_manager()
        self.current = None
        self.pending = None
        self.slide_timer = -1
        # Called with the scene id and the adventure scene on each arrival.
        self.arrival_listeners = []
        # Called with True when the closing film starts, False when it ends.
        self.film_listeners = []
        self.interface = None
        self.timers.add_event_listener("timer", self)
        self.input = scene_input(self.hub)
        self.input.add_event_listener("key_down", self)
        self.walks = keeper.Keeper_walks(self, locations.manifest, locations.stops)

    def close(self):
        if self.film:
            self.film.close()
        self.walks.close()
        self.timers.remove_event_listener("timer", self)
        self.input.remove_event_listener("key_down", self)

    def go_to(self, stop, came_from=None, from_left=False):
        """Makes `stop` the current location and puts the keeper there (at
        its entry from `came_from`); `from_left` shows its left end first."""
        self.current = stop
        try:
            self.hub.get_scene_manager().set_current_scene(Locations.scene_id(stop))
        except RuntimeError as error:
            # Broken content of the location or a neighbour: logged, left
            # out, and the keeper goes on with what there is.
            log("%s: %s" % (stop, error))
        scene = self.current_scene()
        # Coming in through the left edge shows the new location's left end.
        if scene and from_left:
            scene.set_scenery_offset(-100000, 0)
        # The keeper's place, and what follows him (the lamp, the light, the
        # sounds), read the location's manifest; where that is damaged
        # (logged by the engine) they are left out there, and he goes on.
        self.unless_damaged(stop, lambda: self.walks.arrive(stop, came_from))
        gfx_api.OSD.add_line("location: %s" % stop)
        log("the keeper reaches %s" % stop)
        for listener in self.arrival_listeners:
            self.unless_damaged(stop, lambda: listener(Locations.scene_id(stop), scene))
        if scene:
            self.unless_damaged(stop, lambda: lighting.report(scene, stop))
        if self.soundscape:
            self.unless_damaged(stop, lambda: self.soundscape.enter(stop, scene))

    @staticmethod
    def unless_damaged(stop, work):
        try:
            work()
        except Exception as error:
            log("%s: left out (%s: %s)" % (stop, type(error).__name__, error))

    def current_scene(self):
        return tolbek4.Tolbek4.cast_to_adventure_scene(self.hub.get_scene_manager().get_current_scene())

    def play_film(self, on_subtitle=None, on_end=None):
        """The closing film over the current location (once at a time)."""
        if self.film and not self.film.ended:
            return self.film
        if self.film:
            self.film.close()
        speech = self.soundscape.volumes["speech"] if self.soundscape else 0

        def ended():
            for listener in self.film_listeners:
                listener(False)
            if on_end:
                on_end()

        for listener in self.film_listeners:
            listener(True)
        self.film = film.Film(self.hub, speech, on_subtitle, ended)
        self.film.play(self.current_scene())
        return self.film

    def leave(self, side, target=None):
        """Slides the view towards the exit on that side, then moves to the
        neighbour there (or to `target`)."""
        target = target or self.locations.exits.get(self.current, {}).get(side)
        if not target or self.pending:
            return
        self.pending = (target, side)
        self.game.slide_cut_out(side == "right" and "right" or "left")
        self.slide_timer = self.timers.add_real_timer(self.locations.slide_seconds, False)

    def leave_to(self, target):
        """Slides towards the exit that leads to `target`."""
        exits = self.locations.exits.get(self.current, {})
        self.leave("left" if exits.get("left") == target else "right", target)

    def next_stop(self):
        stops = self.locations.stops
        return stops[(stops.index(self.current) + 1) % len(stops)]

    def arrive(self):
        target, side = self.pending
        self.pending = None
        self.game.slide_cut_out("off")
        self.go_to(target, self.current, side == "left")

    def handle_event(self, event):
        kind = event.get_type()
        if kind == "timer" and event.get_timer_id() == self.slide_timer:
            self.slide_timer = -1
            self.arrive()
        elif kind == "key_down":
            key = event.get_key_code()
            if key == KEY_ESCAPE:
                self.interface.on_escape() if self.interface else self.hub.quit()
            elif self.interface and self.interface.blocking():
                return
            elif key == KEY_F2:
                gfx_api.OSD.disable() if gfx_api.OSD.is_enabled() else gfx_api.OSD.enable()
            elif key == KEY_F3:
                self.renderer.toggle_height_map_render()
            elif key == KEY_F4:
                self.renderer.toggle_collision_map_render()
            elif key == KEY_F5:
                self.renderer.toggle_character_path_render()
            elif key == KEY_F6:
                self.play_film()
            elif key == KEY_TAB:
                self.leave("right", self.next_stop())


class Tour(utils.Event_listener):
    """Without a display: shows the interface's pages (a screenshot of each
    with the interface), then in every stop lets the picture settle and
    writes its screenshot (the first stop again a little game time later),
    then walks the keeper to the exit towards the next stop, with a
    screenshot on the way, until the exit takes him there (a walk that does
    not get there in time carries him on); after the last stop plays the
    closing film, writes a screenshot once its first subtitle shows and ends
    the game when the film does. The pictures of the stops, the walks and
    the film show the scene alone."""

    # Game seconds between the two pictures of the first stop: its gull is
    # then one or two of its three frames on (0.2 s a frame), never back
    # where it was.
    LATER_SECONDS = 0.25
    # Real seconds after the first subtitle for the film's picture.
    SUBTITLE_SECONDS = 0.5
    # The film ends the tour at the latest after this long.
    FILM_SECONDS = 30.0
    # Real seconds between looks at a walk.
    WALK_TICK = 0.1

    def __init__(self, demo, locations):
        super().__init__()
        self.demo = demo
        self.locations = locations
        self.timers = demo.timers
        self.folder = os.path.abspath(SCREENSHOT_FOLDER)
        os.makedirs(self.folder, exist_ok=True)
        self.index = 0
        self.walked = 0.0
        self.walk_shot = False
        self.done = False
        # Called with the picture's name before each screenshot.
        self.screenshot_listeners = []
        self.timer_id = None
        self.pages = demo.interface.tour_steps() if demo.interface else []
        self.page = 0
        self.pages_shown = []
        self.timers.add_event_listener("timer", self)
        self.step = self.page_shot if self.open_next_page() else self.settled
        self.wait(locations.settle_seconds)

    def wait(self, seconds, game_time=False):
        add = self.timers.add_game_timer if game_time else self.timers.add_real_timer
        self.timer_id = add(seconds, False)

    def shoot(self, name, with_interface=False):
        for listener in self.screenshot_listeners:
            listener(name)
        path = os.path.join(self.folder, name)
        try:
            self.demo.context.screenshot(path, 1024, 768, 256, 192, with_interface)
        except RuntimeError as error:
            # The picture cannot be drawn (damaged content, logged by the
            # engine); the tour goes on without it.
            log("no screenshot of %s: %s" % (name, error))
            return
        log("screenshot of %s: %s.png" % (name, path))

    def open_next_page(self):
        """Opens the next interface page of the tour; one that cannot open
        (its document or script damaged or missing) is logged and left out,
        and the tour goes on without its picture."""
        while self.page < len(self.pages):
            name, action = self.pages[self.page]
            try:
                action()
                return True
            except Exception:
                log_failure()
                log("no screenshot of %s: the page did not open" % name)
                self.page += 1
        return False

    def page_shot(self):
        name = self.pages[self.page][0]
        self.shoot(name, True)
        self.pages_shown.append(name)
        self.page += 1
        if not self.open_next_page():
            self.step = self.settled
        self.wait(self.locations.settle_seconds)

    def handle_event(self, event):
        if event.get_timer_id() == self.timer_id:
            self.timer_id = None
            try:
                self.step()
            except Exception:
                # A step that fails would leave the tour waiting for ever:
                # the failure is logged and the tour ends where it stands.
                log_failure()
                self.finish()

    def settled(self):
        stop = self.locations.stops[self.index]
        self.shoot(stop)
        if self.index == 0:
            self.step = self.later
            self.wait(self.LATER_SECONDS, game_time=True)
        else:
            self.next_stop()

    def later(self):
        self.shoot(self.locations.stops[0] + "_later")
        self.next_stop()

    def next_stop(self):
        stops = self.locations.stops
        if self.index + 1 < len(stops):
            self.walked = 0.0
            self.walk_shot = False
            if not self.demo.walks.walk_to_exit(stops[self.index + 1]):
                self.demo.go_to(stops[self.index + 1], stops[self.index])
            self.step = self.walking
            self.wait(self.WALK_TICK)
            return
        self.index += 1
        # The film may end at once (it cannot be read): the tour's last step
        # is set before it plays.
        self.step = self.finish
        self.wait(self.FILM_SECONDS)
        self.demo.play_film(self.subtitled, self.finish)

    def walking(self):
        stops = self.locations.stops
        stop, target = stops[self.index], stops[self.index + 1]
        self.walked += self.WALK_TICK
        if self.demo.current == target and not self.demo.pending:
            self.index += 1
            self.step = self.settled
            self.wait(self.locations.settle_seconds)
            return
        if not self.walk_shot and self.walked >= self.locations.walk_shot_seconds:
            self.shoot(stop + "_walk")
            self.walk_shot = True
        elif self.walked >= self.locations.walk_seconds and not self.demo.pending:
            log("the keeper did not reach the way to %s in time: he is carried on" % target)
            self.demo.go_to(target, stop)
        self.wait(self.WALK_TICK)

    def subtitled(self, text):
        if self.step == self.finish and len(self.demo.film.subtitles) == 1:
            self.step = self.film_shot
            self.wait(self.SUBTITLE_SECONDS)

    def film_shot(self):
        self.shoot("film")
        self.step = self.finish
        self.wait(self.FILM_SECONDS)

    def finish(self):
        if self.done:
            return
        if self.timer_id is not None:
            self.timers.remove_timer(self.timer_id)
            self.timer_id = None
        self.timers.remove_event_listener("timer", self)
        self.done = True
        film_shown = self.demo.film is not None and self.demo.film.subtitles
        print("tolbek4: the closing film %s" % ("was shown" if film_shown else "did not play"))
        if self.pages_shown:
            print("tolbek4: interface screenshots (%s) written to %s" % (", ".join(self.pages_shown), self.folder))
        print("tolbek4: screenshots of %d locations written to %s" % (self.index, self.folder))
        sys.stdout.flush()
        self.demo.hub.quit()


def start():
    title = __main__.text_database.get_text("TXT_GAME_TITLE")
    print("tolbek4: %s" % title)
    print("tolbek4: the keeper wakes in the harbour")

    # The game speaks English unless the player chose otherwise.
    interface.load_texts(DEFAULT_LANGUAGE)
    game = tolbek4.Tolbek4()
    if not game.init(False):
        return
    settings = utils.Game_hub.get_instance().get_config()
    if settings.has_value(interface.LANGUAGE_KEY) and settings.get_value(interface.LANGUAGE_KEY) != DEFAULT_LANGUAGE:
        interface.set_language(settings.get_value(interface.LANGUAGE_KEY))
    locations = Locations(utils.Config_file(LOCATIONS))
    soundscape = sound.Soundscape(utils.Game_hub.get_instance(), game.get_timer_manager())
    demo = Demo(game, locations, soundscape)
    ui = interface.Interface(demo)
    demo.interface = ui if ui.available() else None
    the_lamp = lamp.Lamp(demo.hub, scene_input(demo.hub))
    demo.arrival_listeners.append(the_lamp.arrive)
    demo.film_listeners.append(the_lamp.film_playing)
    demo.go_to(locations.stops[0])
    tour = Tour(demo, locations) if headless() else None
    if tour:
        tour.screenshot_listeners.append(the_lamp.steady)
        tour.screenshot_listeners.append(demo.walks.steady)
    game.run()

    if tour and not tour.done:
        tour.timers.remove_event_listener("timer", tour)
    ui.close()
    demo.interface = None
    the_lamp.close()
    demo.close()
    soundscape.close()
    # The game object goes last: it ends the hub, the timers and the renderer
    # that the others still refer to.
    del tour, demo, soundscape, the_lamp, ui
    del game
    print("tolbek4: the keeper rests")
