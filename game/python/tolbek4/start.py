"""The start module: the engine imports it and calls start() once; the game
runs inside that call and ends when it returns.

With a display the player walks the island: a left click on the floor walks
the keeper there, and where he steps into an exit the view slides to the
neighbouring location; Tab goes to the next location of the tour, F2 shows
the on-screen display, F3 and F4 the height and collision maps, F5 the
keeper's path, Escape ends the game. Without a display the keeper takes the
tour alone, walking from the harbour up the cliff path and through the
lighthouse door, and screenshots of each location and of his walks are
written into the folder "screenshots" of the game directory."""

import os
import sys

import __main__
from engine import gfx_api, tolbek4, utils
from tolbek4 import keeper

from tolbek4 import lighting

LOCATIONS = "python/tolbek4/locations.conf"
SCREENSHOT_FOLDER = "screenshots"

KEY_TAB = 9
KEY_ESCAPE = 27
KEY_F2 = 113
KEY_F3 = 114
KEY_F4 = 115
KEY_F5 = 116


def log(message):
    caller = sys._getframe(1)
    utils.log_message("tolbek4", "INFO", caller.f_code.co_filename, caller.f_lineno, message)


def headless():
    return not (os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY"))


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

    def __init__(self, game, locations):
        super().__init__()
        self.game = game
        self.locations = locations
        self.hub = utils.Game_hub.get_instance()
        self.context = self.hub.get_render_context()
        self.renderer = game.get_tolbek_render()
        self.timers = game.get_timer_manager()
        self.current = None
        self.pending = None
        self.slide_timer = -1
        self.timers.add_event_listener("timer", self)
        self.context.add_event_listener("key_down", self)
        self.walks = keeper.Keeper_walks(self, locations.manifest, locations.stops)

    def close(self):
        self.walks.close()
        self.timers.remove_event_listener("timer", self)
        self.context.remove_event_listener("key_down", self)

    def go_to(self, stop, came_from=None, from_left=False):
        self.current = stop
        try:
            self.hub.get_scene_manager().set_current_scene(Locations.scene_id(stop))
        except RuntimeError as error:
            # Broken content of the location or a neighbour: logged, left
            # out, and the keeper goes on with what there is.
            log("%s: %s" % (stop, error))
        scene = tolbek4.Tolbek4.cast_to_adventure_scene(self.hub.get_scene_manager().get_current_scene())
        # Coming in through the left edge shows the new location's left end.
        if scene and from_left:
            scene.set_scenery_offset(-100000, 0)
        self.walks.arrive(stop, came_from)
        gfx_api.OSD.add_line("location: %s" % stop)
        log("the keeper reaches %s" % stop)
        scene = tolbek4.Tolbek4.cast_to_adventure_scene(self.hub.get_scene_manager().get_current_scene())
        if scene:
            lighting.report(scene, stop)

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
            if key == KEY_F2:
                gfx_api.OSD.disable() if gfx_api.OSD.is_enabled() else gfx_api.OSD.enable()
            elif key == KEY_F3:
                self.renderer.toggle_height_map_render()
            elif key == KEY_F4:
                self.renderer.toggle_collision_map_render()
            elif key == KEY_F5:
                self.renderer.toggle_character_path_render()
            elif key == KEY_TAB:
                self.leave("right", self.next_stop())
            elif key == KEY_ESCAPE:
                self.hub.quit()


class Tour(utils.Event_listener):
    """Without a display: in each location lets the picture settle and writes
    its screenshot, then walks the keeper to the exit towards the next stop,
    with a screenshot on the way, until the exit takes him there. A walk that
    does not get there in time carries him on. Ends the game after the last
    stop."""

    TICK = 0.1

    def __init__(self, demo, locations):
        super().__init__()
        self.demo = demo
        self.locations = locations
        self.timers = demo.timers
        self.folder = os.path.abspath(SCREENSHOT_FOLDER)
        os.makedirs(self.folder, exist_ok=True)
        self.index = 0
        self.waited = 0.0
        self.walking = False
        self.walk_shot = False
        self.done = False
        self.timer_id = self.timers.add_real_timer(self.TICK, True)
        self.timers.add_event_listener("timer", self)

    def shoot(self, name):
        path = os.path.join(self.folder, name)
        self.demo.context.screenshot(path, 1024, 768, 256, 192, True)
        log("screenshot of %s: %s.png" % (name, path))

    def walk(self):
        stops = self.locations.stops
        stop, target = stops[self.index], stops[self.index + 1]
        if self.demo.current == target and not self.demo.pending:
            self.index += 1
            self.walking = False
            self.waited = 0.0
        elif not self.walk_shot and self.waited >= self.locations.walk_shot_seconds:
            self.shoot(stop + "_walk")
            self.walk_shot = True
        elif self.waited >= self.locations.walk_seconds and not self.demo.pending:
            log("the keeper did not reach the way to %s in time: he is carried on" % target)
            self.demo.go_to(target, stop)

    def handle_event(self, event):
        if event.get_timer_id() != self.timer_id:
            return
        self.waited += self.TICK
        if self.walking:
            self.walk()
            return
        if self.waited < self.locations.settle_seconds:
            return
        stops = self.locations.stops
        self.shoot(stops[self.index])
        if self.index + 1 < len(stops):
            self.walking = True
            self.walk_shot = False
            self.waited = 0.0
            if not self.demo.walks.walk_to_exit(stops[self.index + 1]):
                self.demo.go_to(stops[self.index + 1], stops[self.index])
            return
        self.timers.remove_timer(self.timer_id)
        self.timers.remove_event_listener("timer", self)
        self.done = True
        print("tolbek4: screenshots of %d locations written to %s" % (self.index + 1, self.folder))
        sys.stdout.flush()
        self.demo.hub.quit()


def start():
    title = __main__.text_database.get_text("TXT_GAME_TITLE")
    print("tolbek4: %s" % title)
    print("tolbek4: the keeper wakes in the harbour")

    game = tolbek4.Tolbek4()
    if not game.init(False):
        return
    locations = Locations(utils.Config_file(LOCATIONS))
    demo = Demo(game, locations)
    demo.go_to(locations.stops[0])
    tour = Tour(demo, locations) if headless() else None
    game.run()

    if tour and not tour.done:
        tour.timers.remove_event_listener("timer", tour)
    demo.close()
    # The game object goes last: it ends the hub, the timers and the renderer
    # that the others still refer to.
    del tour, demo
    del game
    print("tolbek4: the keeper rests")
