"""The page script embed_host runs once the engine's script modules are
registered: what a browser page would do with the engine as its plug-in. It
mounts the game's archives, starts the game in plug-in mode in the host's
window (Xul_plugin's) at the harbour and draws frames on "paint". Headless it
draws a number of frames and writes a screenshot; with a display it runs
until the window closes.

The host puts a dict `embed_host` into __main__: "frames" (frames to draw
before the screenshot, or to stop after; 0 for no limit) and "screenshot"
(the picture's path without ".png", or empty)."""

import os
import sys

import __main__
import _resources_api


def mount_archives():
    registry = _resources_api.Resources_get_instance()
    providers = []
    for name in sorted(os.listdir(".")):
        if not name.endswith(".meta") or len(name) < 8:
            continue
        stem = name[:-len(".meta")]
        prefix = "german/" if stem == "german" else ""
        provider = _resources_api.new_Archive_provider(stem, prefix)
        _resources_api.Resources_add_resource_provider(registry, provider)
        providers.append(provider)
    return registry, providers


def run(options):
    registry, providers = mount_archives()
    from engine import tolbek4, utils

    utils.Python_embedder.init_text_db("english")
    game = tolbek4.Tolbek4()
    if not game.init(True):
        print("embed_host: the game could not start")
        return False
    hub = utils.Game_hub.get_instance()
    context = hub.get_render_context()
    hub.get_scene_manager().set_current_scene("scenes/harbour")
    frames = options.get("frames", 0)
    drawn = 0
    closed = []

    class Close_listener(utils.Event_listener):
        def handle_event(self, event):
            closed.append(True)

    listener = Close_listener()
    context.add_event_listener("window_close", listener)
    while not closed and (frames == 0 or drawn < frames):
        context.process_events(True)
        context.dispatch_event(utils.Event("paint", context))
        drawn += 1
    context.remove_event_listener("window_close", listener)
    screenshot = options.get("screenshot")
    if screenshot:
        context.screenshot(screenshot, 1024, 768, 0, 0, True)
        print("embed_host: screenshot of the harbour written to %s.png" % screenshot)
    print("embed_host: %d frames drawn in the host's window" % drawn)
    sys.stdout.flush()
    del game
    # Made through the flat functions, before the script package was
    # mounted: their script objects know no destructor of their own.
    for provider in providers:
        _resources_api.Resources_remove_resource_provider(registry, provider)
        _resources_api.delete_Archive_provider(provider)
        provider.disown()
    return True


run(getattr(__main__, "embed_host", {}))
