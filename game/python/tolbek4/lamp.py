"""The great lamp of the lantern room: its flame and the smoke rising from
it, as particle systems placed at the scene's flame light (the manifest's
[lights] section, where the scene generator put the light it rendered the
lamp with). They burn while the keeper is in the room and the lamp is lit;
L lights the lamp or puts it out, and the lit lamp's sprite and the room's
light (its irradiance volume baked with the lamp burning, lighting.lamp_lit)
follow."""

from engine import gfx_api, utils

SCENE = "scenes/lantern_room"
LIT_SPRITE = "lamp_lit"
KEY_L = 76
# The room's ceiling (cm): the iron lintel above the windows, where the smoke
# spreads (tools/scenes/lantern_room.py puts it at 2.9 m).
CEILING_CM = 290.0
# Updates run before a system is first shown, so that it is seen burning
# steadily rather than starting up: 3 s of game steps.
WARM_UP_STEPS = 150
STEP = 0.02


def curve(*knots):
    """A float curve through (t, value) knots."""
    made = utils.Curve_float()
    made.set_knots(len(knots), [value for _, value in knots], [t for t, _ in knots])
    return made


def placement(position, radius_x, radius_y, radius_z):
    matrix = utils.Matrix()
    matrix._11, matrix._22, matrix._33 = radius_x, radius_y, radius_z
    matrix._41, matrix._42, matrix._43 = position
    return matrix


def make_flame(context, position):
    """Tongues of flame rising a hand's breadth, lifted hardest mid-life and
    held back by the air: added light, white-yellow turning red."""
    flame = gfx_api.Particle_system()
    flame.set_random_seed(1)
    flame.set_effect(context.get_effect("particles_additive"))
    flame.get_effect_parameter().set_parameter("p_texture", "graphics/particles/flame.dds")
    flame.set_random_texcoord(True)
    flame.set_emitter(gfx_api.Particle_system.EMITTER_ELLIPSE, placement(position, 4.0, 4.0, 3.0))
    flame.set_emitting_rate(curve((0.0, 90.0)))
    flame.set_particle_lifetime(0.7)
    flame.set_initial_size(curve((0.0, 6.0), (1.0, 9.0)))
    # Velocities are centimetres per update.
    flame.set_initial_velocity(curve((0.0, -0.05), (1.0, 0.05)), curve((0.0, -0.05), (1.0, 0.05)),
                               curve((0.0, 0.15), (1.0, 0.35)))
    up = utils.Vector3(0.0, 0.0, 1.0)
    flame.set_force_constant(flame.add_force(), 0.6, up)
    flame.set_force_strength_from_lifetime(flame.add_force(), curve((0.0, 0.2), (0.5, 1.2), (1.0, 0.0)), up)
    flame.set_force_drag(flame.add_force(), 8.0)
    return flame


def make_smoke(context, position):
    """Smoke from the flame, curling as it rises and spreading under the
    ceiling: grey puffs that cover what lies behind them."""
    smoke = gfx_api.Particle_system()
    smoke.set_random_seed(2)
    smoke.set_effect(context.get_effect("particles_alpha"))
    smoke.get_effect_parameter().set_parameter("p_texture", "graphics/particles/smoke.dds")
    smoke.set_emitter(gfx_api.Particle_system.EMITTER_ELLIPSE, placement(position, 4.0, 4.0, 3.0))
    smoke.set_emitting_rate(curve((0.0, 20.0)))
    smoke.set_particle_lifetime(4.0)
    smoke.set_initial_size(curve((0.0, 12.0), (1.0, 20.0)))
    smoke.set_initial_velocity(curve((0.0, -0.08), (1.0, 0.08)), curve((0.0, -0.08), (1.0, 0.08)),
                               curve((0.0, 0.6), (1.0, 1.0)))
    smoke.set_force_heat_rotation(smoke.add_force(), 1.5, 25.0)
    smoke.set_force_constant(smoke.add_force(), 0.1, utils.Vector3(0.0, 0.0, 1.0))
    # The plane p . (0, 0, -1) = -ceiling: rising smoke stops there.
    smoke.set_force_collision_plane(smoke.add_force(), utils.Vector3(0.0, 0.0, -1.0), -CEILING_CM, False)
    smoke.set_force_drag(smoke.add_force(), 0.5)
    return smoke


class Lamp(utils.Event_listener):
    """The lamp's flame and smoke, shown in the lantern room while lit."""

    def __init__(self, hub, keys=None):
        """`keys`: where the L key arrives (the interface's Desktop); the
        render context by default."""
        super().__init__()
        self.hub = hub
        self.context = hub.get_render_context()
        self.keys = keys or self.context
        self.lit = True
        self.here = False
        # The closing film covers the room; the flame must not burn over it.
        self.film = False
        self.scene = None
        self.volume = None
        self.systems = []
        self.keys.add_event_listener("key_down", self)

    def close(self):
        self.keys.remove_event_listener("key_down", self)
        self.hide()

    def flame_position(self, scene):
        manifest = scene.get_manifest()
        if not all(manifest.has_value("lights.flame_" + axis) for axis in "xyz"):
            return None
        return tuple(manifest.get_value_float("lights.flame_" + axis) for axis in "xyz")

    def arrive(self, scene_id, scene):
        """The keeper reached a location (`scene` its adventure scene)."""
        self.here = scene_id == SCENE and scene is not None
        self.scene = scene if self.here else None
        self.volume = None
        self.show_state()

    def kindle(self):
        """Makes the flame and the smoke afresh, burning steadily: the same
        picture each time, whatever happened before."""
        self.hide()
        position = self.flame_position(self.scene) if self.scene else None
        if position is None:
            return
        try:
            self.systems = [make_smoke(self.context, position), make_flame(self.context, position)]
        except RuntimeError:
            # A damaged picture or effect, logged by the engine: the room
            # goes on without the flame.
            return
        for system in self.systems:
            for _ in range(WARM_UP_STEPS):
                system.update(STEP)
            self.hub.get_update_group().add(system)
            self.hub.get_render_group().add(system)

    def steady(self, stop):
        """Before a screenshot: a burning lamp is kindled afresh, so that
        its picture is the same on every run."""
        if self.systems:
            self.kindle()

    def hide(self):
        for system in self.systems:
            self.hub.get_update_group().remove(system)
            self.hub.get_render_group().remove(system)
        self.systems = []

    def film_playing(self, playing):
        self.film = playing
        self.show_state()

    def show_state(self):
        burning = self.here and self.lit and not self.film
        if burning and not self.systems:
            self.kindle()
        elif not burning:
            self.hide()
        if not self.here:
            return
        if self.scene.has_scenery() and LIT_SPRITE in list(self.scene.get_scenery().get_sprite_ids()):
            scenery = self.scene.get_scenery()
            scenery.enable_sprite(LIT_SPRITE) if self.lit else scenery.disable_sprite(LIT_SPRITE)
        self.light_the_room()

    def light_the_room(self):
        """The room's light follows the lamp, where the scene has both."""
        manifest = self.scene.get_manifest()
        key = "lighting.lamp_lit" if self.lit else "lighting.resource_id"
        if not (manifest.has_value("lighting.lamp_lit") and manifest.has_value("lighting.resource_id")):
            return
        volume = manifest.get_value(key)
        if volume == self.volume:
            return
        try:
            self.scene.load_irradiance(volume)
            self.volume = volume
        except RuntimeError:
            # Logged by the engine; the room keeps what light it has.
            self.volume = None

    def handle_event(self, event):
        if event.get_type() == "key_down" and event.get_key_code() == KEY_L:
            self.lit = not self.lit
            self.show_state()
