"""The keeper and his walks: the character in each location, his animation
tree, walking where the player clicks, the view scrolling after him, and the
exit regions that take him to the neighbouring locations.

Each location creates its keeper when he first arrives there (a location
keeps its characters while it stays loaded) and places him at its entry for
the location he comes from. The exits are region triggers: when he steps
into one, the view slides to the neighbour (the demo's `leave`). The harbour
also has the fox, standing about as an obstacle and a second thing to click
on."""

import math
import sys

from engine import gfx_api, tolbek4, utils

KEEPER_ID = "keeper"
KEEPER_MODEL = "characters/keeper/keeper.glb"
GAITS = ("forward", "backward", "left", "right", "jog")
LOOKS = ("up_left", "up_right", "down_left", "down_right")
FOX_ID = "fox"
FOX_MODEL = "characters/fox/Fox.glb"
MOUSE_LEFT = 1
# The harbour scrolls when the keeper comes nearer than this to a screen
# edge (a fraction of the half width), by up to this many scenery pixels a
# game step.
SCROLL_MARGIN = 0.55
SCROLL_STEP = 24


def log(message):
    caller = sys._getframe(1)
    utils.log_message("tolbek4", "INFO", caller.f_code.co_filename, caller.f_lineno, message)


def numbers(text):
    return [float(part) for part in utils.string_split(text, ",")]


class Location_walks:
    """What the locations file says about walking in one location: the exit
    regions (x0, y0, x1, y1 per neighbour), the entries (x, y, direction per
    neighbour one comes from), the fox, and where the game starts."""

    def __init__(self, manifest, stop):
        self.exits = {}
        self.entries = {}
        self.start = None
        self.fox = None
        for key in manifest.get_keys_of_section(stop):
            value = manifest.get_value("%s.%s" % (stop, key))
            if key.startswith("exit_"):
                self.exits[key[5:]] = numbers(value)
            elif key.startswith("entry_"):
                self.entries[key[6:]] = numbers(value)
            elif key == "start":
                self.start = numbers(value)
            elif key == "fox":
                self.fox = numbers(value)

    def exit_centre(self, neighbour):
        x0, y0, x1, y1 = self.exits[neighbour]
        return (x0 + x1) / 2, (y0 + y1) / 2


def current_scene():
    manager = utils.Game_hub.get_instance().get_scene_manager()
    return tolbek4.Tolbek4.cast_to_adventure_scene(manager.get_current_scene())


def animation(resource_id):
    return gfx_api.Animation_manager.get_instance().get_animation(resource_id)


def build_keeper_tree(keeper):
    """Idle crossfaded with "move" (the five gaits the walker blends), and
    over it the head poses (mask "Head") and the eye poses (mask "Eyes"),
    which the view-direction node "view" steers."""
    tree = keeper.get_animation_tree()
    clip = lambda name: animation("%s#%s" % (KEEPER_MODEL, name))  # noqa: E731
    idle = gfx_api.Anim_tree_animation(tree, "idle", clip("idle"))
    move = gfx_api.Anim_tree_blend(tree, "move")
    for gait in GAITS:
        move.add_node(gfx_api.Anim_tree_animation(tree, gait, clip(gait)))
    body = gfx_api.Anim_tree_crossfade(tree, "body", None)
    body.add_node(idle)
    body.add_node(move)

    def poses(part):
        blend = gfx_api.Anim_tree_blend(tree, part)
        nodes = [gfx_api.Anim_tree_animation(tree, "%s_%s" % (part, look), clip("%s_%s" % (part, look)))
                 for look in LOOKS]
        for node in nodes:
            blend.add_node(node)
        return blend, nodes

    head, head_nodes = poses("head")
    with_head = gfx_api.Anim_tree_crossfade(tree, "with_head", keeper.get_track_mask("Head"))
    with_head.add_node(body)
    with_head.add_node(head)
    head.set_weight(1.0, True)
    eyes, eye_nodes = poses("eyes")
    with_eyes = gfx_api.Anim_tree_crossfade(tree, "with_eyes", keeper.get_track_mask("Eyes"))
    with_eyes.add_node(with_head)
    with_eyes.add_node(eyes)
    eyes.set_weight(1.0, True)
    tree.set_root(with_eyes)

    view = gfx_api.Anim_tree_view_direction(tree, "view")
    view.set_eye_animations(*eye_nodes)
    view.set_head_animations(*head_nodes)
    view.set_eye_bone("Bip01 L Eye")
    view.set_direction_bone("Bip01 Spine")
    return view


def build_fox_tree(fox):
    tree = fox.get_animation_tree()
    survey = gfx_api.Anim_tree_animation(tree, "survey", animation(FOX_MODEL + "#Survey"))
    survey.set_weight(1.0, True)
    tree.set_root(survey)


def floor_point(scene, x, y):
    """The painted scene's point under a window point, as picking finds it:
    the depth under the point taken back through the current camera."""
    camera = scene.get_current_camera()
    context = utils.Game_hub.get_instance().get_render_context()
    clip = utils.Vector4()
    camera.camera_to_screen(clip, utils.Vector4(0, 0, scene.get_z_value(x, y), 1))
    w = clip.w
    clip.x = (x / context.get_width() - 0.5) * w * 2
    clip.y = (y / context.get_height() - 0.5) * w * -2
    world = utils.Vector4()
    camera.screen_to_world(world, clip)
    if world.w == 0:
        return None
    return utils.Vector3(world.x / world.w, world.y / world.w, world.z / world.w)


class Keeper_walks(utils.Event_listener):
    """Puts the keeper into each location the demo goes to and walks him:
    left clicks on the floor walk there, a click on him (or the fox) says so
    on the on-screen display, his eyes and head follow the floor under the
    pointer, the harbour scrolls after him, and his exit regions take him
    on."""

    def __init__(self, demo, manifest, stops):
        super().__init__()
        self.demo = demo
        self.hub = utils.Game_hub.get_instance()
        # Clicks and pointer moves on the scene: those the interface's
        # windows leave to it.
        self.input = demo.input
        self.walks = {stop: Location_walks(manifest, stop) for stop in stops}
        self.views = {}
        self.trigger = None
        self.exit_ids = {}
        self.stop = None
        self.walk_listener = None
        self.clicks = True
        # The characters the closing film hides (it covers the location,
        # and characters draw over the scenery).
        self.film = False
        self.hidden = (None, [])
        demo.film_listeners.append(self.film_playing)
        for event_type in ("button_down", "mouse_move"):
            self.input.add_event_listener(event_type, self)
        self.hub.add_event_listener("update", self)

    def close(self):
        for event_type in ("button_down", "mouse_move"):
            self.input.remove_event_listener(event_type, self)
        self.hub.remove_event_listener("update", self)
        self.end_trigger()
        self.views = {}
        self.hidden = (None, [])
        # The demo holds this object: no cycle may keep the game alive.
        self.demo = None

    def film_playing(self, playing):
        """Hides the current location's characters while the closing film
        covers it; they come back when it ends, or when he next arrives
        there. Kept by identifier: a location may unload meanwhile."""
        self.film = playing
        scene = current_scene()
        if playing and scene:
            count = scene.get_char_count()
            self.hidden = (scene.get_scene_id(),
                           [scene.get_char_by_index(i).get_identifier() for i in range(count)
                            if scene.get_char_by_index(i).get_visible()])
            self.show_hidden(scene, False)
        elif not playing and scene:
            self.show_hidden(scene, True)

    def show_hidden(self, scene, visible):
        scene_id, ids = self.hidden
        if scene_id != scene.get_scene_id():
            return
        for identifier in ids:
            character = scene.get_char(identifier)
            if character:
                character.set_visible(visible)
        if visible:
            self.hidden = (None, [])

    def steady(self, name):
        """Before a screenshot: a keeper standing about takes the same pose
        on every run (his idle clip at its start, no walk blended in, head
        and eyes straight ahead: the four poses weighed alike), however
        much game time the tour took to get there. The next step poses him
        as before."""
        keeper = self.keeper()
        if not keeper or keeper.get_char_move().get_end_position()[0]:
            return
        tree = keeper.get_animation_tree()
        tree.get_node("idle").set_relative_progress(0.0)
        tree.get_node("move").set_weight(0.0, True)
        for part in ("head", "eyes"):
            for look in LOOKS:
                tree.get_node("%s_%s" % (part, look)).set_weight(1.0, True)
        # Placed anew (where he stands), he is skinned anew in that pose.
        keeper.set_transform(keeper.get_transform())

    def end_trigger(self):
        if self.trigger:
            self.trigger.remove_event_listener("region_trigger", self)
        self.trigger = None
        self.exit_ids = {}

    def keeper(self):
        scene = current_scene()
        return scene.get_char(KEEPER_ID) if scene else None

    def arrive(self, stop, came_from):
        """The demo went to `stop` (from `came_from`, or None at the start)."""
        self.end_trigger()
        self.stop = stop
        scene = current_scene()
        walks = self.walks.get(stop)
        if not scene or not walks:
            return
        keeper = scene.get_char(KEEPER_ID)
        if not keeper:
            try:
                keeper = scene.create_char(KEEPER_ID, KEEPER_MODEL)
                self.views[stop] = build_keeper_tree(keeper)
            except RuntimeError as error:
                log("%s: no keeper: %s" % (stop, error))
                return
            scene.set_listener_object(keeper)
        if walks.fox and not scene.get_char(FOX_ID):
            try:
                fox = scene.create_char(FOX_ID, FOX_MODEL)
                fox.set_scale(0.01)
                build_fox_tree(fox)
                scene.place_char(fox, *walks.fox)
            except RuntimeError as error:
                log("%s: no fox: %s" % (stop, error))
        if not self.film:
            self.show_hidden(scene, True)
        place = walks.entries.get(came_from) or walks.start
        if place:
            keeper.get_char_move().stop()
            scene.place_char(keeper, *place)
            # Until the pointer shows him something, he looks ahead.
            x, y, direction = place
            self.views[stop].set_targets(gfx_api.Targets([utils.Vector3(x + 300 * math.cos(direction),
                                                                        y + 300 * math.sin(direction), 150)]))
        self.follow(scene, keeper, whole=True)
        self.trigger = utils.Region_trigger()
        for neighbour, region in walks.exits.items():
            self.exit_ids[self.trigger.add_region(*region)] = neighbour
        self.trigger.add_event_listener("region_trigger", self)

    def walk_to(self, x, y):
        """Walks the keeper to a ground point; False when he cannot go."""
        keeper = self.keeper()
        if not keeper:
            return False
        try:
            keeper.get_char_move().move_to(x, y)
        except RuntimeError as error:
            log("the keeper cannot go to (%.0f, %.0f): %s" % (x, y, error))
            return False
        return True

    def walk_to_exit(self, neighbour):
        walks = self.walks.get(self.stop)
        if not walks or neighbour not in walks.exits:
            return False
        return self.walk_to(*walks.exit_centre(neighbour))

    def follow(self, scene, keeper, whole=False):
        """Scrolls a scene wider than the screen to keep the keeper on it."""
        camera = scene.get_adventure_camera() if not scene.get_close_up_mode() else None
        if not camera or not keeper:
            return
        screen = utils.Vector4()
        camera.world_to_screen(screen, utils.Vector4(keeper.get_x(), keeper.get_y(), keeper.get_z_absolute(), 1))
        if screen.w <= 0:
            return
        across = screen.x / screen.w
        if abs(across) <= SCROLL_MARGIN:
            return
        # Scenery pixels per unit of screen x: half the doubled target.
        half = utils.Game_hub.get_instance().get_render_context().get_width()
        shift = int((abs(across) - SCROLL_MARGIN) * half) if whole else SCROLL_STEP
        offset = scene.get_scenery_offset_x()
        scene.set_scenery_offset(offset - shift if across > 0 else offset + shift, scene.get_scenery_offset_y())

    def clicked(self, x, y):
        scene = current_scene()
        if not scene or not self.keeper():
            return
        picked = utils.pick_character_id(x, y)
        if picked == KEEPER_ID:
            gfx_api.OSD.add_line("the keeper: that is me")
            return
        if picked == FOX_ID:
            gfx_api.OSD.add_line("the keeper: a fox, keeping an eye on the harbour")
            return
        point = floor_point(scene, x, y)
        if point:
            self.walk_to(point.x, point.y)

    def look_at(self, x, y):
        scene = current_scene()
        view = self.views.get(self.stop)
        if not scene or not view:
            return
        point = floor_point(scene, x, y)
        if point:
            view.set_targets(gfx_api.Targets([point]))

    def handle_event(self, event):
        kind = event.get_type()
        if kind == "region_trigger":
            if event.is_enter_event() and event.get_object_identifier() == KEEPER_ID:
                neighbour = self.exit_ids.get(event.get_region_identifier())
                if neighbour:
                    log("the keeper leaves %s for %s" % (self.stop, neighbour))
                    self.demo.leave_to(neighbour)
        elif kind == "update":
            scene = current_scene()
            if scene:
                self.follow(scene, scene.get_char(KEEPER_ID))
        elif kind == "button_down" and self.clicks and event.get_button_code() == MOUSE_LEFT:
            self.clicked(event.get_x(), event.get_y())
        elif kind == "mouse_move":
            self.look_at(event.get_x(), event.get_y())

