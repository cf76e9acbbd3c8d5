"""The start module: the engine imports it and calls start() once; the game
runs inside that call and ends when it returns."""

import sys

import __main__
from engine import utils

TOUR_MANIFEST = "python/tolbek4/tour.conf"
# The clock advances by at most this much per frame.
FRAME_SECONDS = 0.1


def log(message):
    caller = sys._getframe(1)
    utils.log_message("tolbek4", "INFO", caller.f_code.co_filename, caller.f_lineno, message)


class Tour(utils.Event_listener):
    """Takes the keeper to the tour's stops, one at each tick of a repeating
    real-time timer."""

    def __init__(self, timers, manifest):
        super().__init__()
        self.timers = timers
        self.stops = list(utils.string_split(manifest.get_value("tour.stops"), ","))
        self.visited = []
        self.timer_id = timers.add_real_timer(manifest.get_value_float("tour.step_seconds"), True)
        timers.add_event_listener("timer", self)

    def handle_event(self, event):
        if event.get_timer_id() != self.timer_id:
            return
        stop = self.stops[len(self.visited)]
        self.visited.append(stop)
        log("the keeper reaches %s" % stop)
        if self.is_over():
            self.timers.remove_timer(self.timer_id)
            self.timers.remove_event_listener("timer", self)

    def is_over(self):
        return len(self.visited) == len(self.stops)


def start():
    title = __main__.text_database.get_text("TXT_GAME_TITLE")
    print("tolbek4: the keeper wakes in the harbour")
    print("tolbek4: %s" % title)

    timers = utils.Timers()
    tour = Tour(timers, utils.Config_file(TOUR_MANIFEST))
    # Until the game module drives the clocks, the tour moves them itself.
    while not tour.is_over():
        utils.cvar.g_real_time += FRAME_SECONDS
        timers.update_real_timers(utils.cvar.g_real_time)
    log("the tour is over after %.1f s" % utils.cvar.g_real_time)
