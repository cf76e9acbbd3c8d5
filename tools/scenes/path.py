"""The cliff path: from the harbour stairs it winds up the headland to the
lighthouse door, past a bush in the foreground and the oil can the keeper
finds by the door. The sea lies far below on the left."""

import math

import scene_kit as kit
from location import Location, Map_spec, Sprite_spec

WIDTH, HEIGHT = 2048, 1536

# The path's centre line (Blender metres), from the harbour to the door.
PATH = [(-7.5, -4.0), (-4.5, -1.5), (-1.5, 0.4), (1.6, 2.2), (1.0, 4.4), (-0.6, 6.0), (1.4, 7.8), (4.0, 8.9),
        (5.6, 9.9)]
TOWER = (8.6, 12.6)
TOWER_RADIUS = 3.6


def ground(x, y):
    """Rises up the headland towards the tower; falls away to the sea on the left."""
    rise = 0.32 * (y + 4.0) + 0.1 * x
    edge = min(1.0, max(0.0, (-x - 8.0) / 6.0))
    bumps = 0.25 * math.sin(0.9 * x + 0.3) * math.sin(0.7 * y)
    return max(0.0, rise) + bumps - 30.0 * edge * edge * (3 - 2 * edge)


def build():
    kit.sky(strength=0.45, sun_elevation=6.0, sun_rotation=235.0, air=1.2, dust=1.5, tint=(0.8, 0.86, 1.0))
    kit.sun(6.0, 235.0 - 90.0, 1.6, colour=(1.0, 0.72, 0.48))

    turf = kit.terrain("turf", (0.1, 0.095, 0.085), (0.05, 0.085, 0.022))
    gravel = kit.material("gravel", (0.16, 0.135, 0.1), roughness=0.95, noise=((0.09, 0.08, 0.065), 9.0), bump=0.4)
    water = kit.material("water", (0.005, 0.02, 0.025), roughness=0.06, bump=0.12, noise=((0.004, 0.014, 0.02), 0.8))
    white = kit.material("paint", (0.62, 0.6, 0.55), roughness=0.55, noise=((0.5, 0.49, 0.45), 4.0))
    door_wood = kit.stripes("door", (0.12, 0.05, 0.025), (0.06, 0.025, 0.012), 8.0, axis="X")
    rock = kit.material("boulder", (0.11, 0.105, 0.095), roughness=0.9, noise=((0.07, 0.07, 0.06), 3.0), bump=0.6)
    leaves = kit.material("leaves", (0.03, 0.07, 0.015), roughness=0.8, noise=((0.06, 0.1, 0.02), 12.0), bump=0.8)
    post_wood = kit.material("posts", (0.06, 0.04, 0.025), roughness=0.8)
    red = kit.material("oil_can", (0.35, 0.02, 0.01), roughness=0.35, metallic=0.6)

    kit.box("sea", (-400, -100, -31.0), (400, 600, -30.5), water)
    kit.heightfield("headland", (-30.0, 30.0), (-12.0, 40.0), 0.4, ground, turf)
    path = kit.ribbon("path", _densify(_rounded(PATH), 0.3), 1.9, ground, gravel)

    # The lighthouse, its door facing the end of the path.
    base = ground(*TOWER) - 0.5
    kit.cylinder("tower", (TOWER[0], TOWER[1], base), TOWER_RADIUS, 30.0, white, segments=64, radius_top=2.8)
    towards = math.atan2(PATH[-1][1] - TOWER[1], PATH[-1][0] - TOWER[0])
    door_x = TOWER[0] + (TOWER_RADIUS - 0.1) * math.cos(towards)
    door_y = TOWER[1] + (TOWER_RADIUS - 0.1) * math.sin(towards)
    door = kit.box("door", (-0.6, -0.15, 0.0), (0.6, 0.15, 2.2), door_wood)
    door.location = (door_x, door_y, ground(*PATH[-1]) - 0.05)
    door.rotation_euler = (0, 0, towards - math.pi / 2)
    step = kit.box("door_step", (-0.9, -0.5, -0.3), (0.9, 0.4, 0.12), gravel)
    step.location = door.location
    step.rotation_euler = door.rotation_euler

    # Boulders and a fence along the cliff edge.
    for i, (x, y, r) in enumerate([(-4.0, 2.6, 0.7), (3.8, 4.6, 0.9), (-2.6, 7.5, 0.6), (6.5, 6.0, 1.2),
                                   (-8.8, 1.0, 0.8)]):
        kit.sphere("boulder", (x, y, ground(x, y)), r, rock, scale=(1.2, 1.0, 0.7), roughen=0.25, seed=i)
    for i in range(7):
        x, y = -8.6 + 0.55 * i, -3.0 + 1.7 * i
        kit.cylinder("fence_post", (x, y, ground(x, y) - 0.2), 0.06, 1.3, post_wood, segments=10)

    # The bush stands at the path's edge, in front of its first bend.
    bush = [kit.sphere("bush", (2.2 + dx, 0.1 + dy, ground(2.2, 0.1) + dz), r, leaves, roughen=0.35, seed=10 + i)
            for i, (dx, dy, dz, r) in enumerate([(0, 0, 0.35, 0.75), (0.7, 0.3, 0.3, 0.6), (-0.6, 0.2, 0.25, 0.55),
                                                 (0.2, 0.1, 0.9, 0.55)])]
    can_x, can_y = 3.9, 8.55
    oil_can = [kit.cylinder("oil_can", (can_x, can_y, ground(can_x, can_y) - 0.02), 0.2, 0.45, red, segments=24),
               kit.cylinder("oil_can_spout", (can_x + 0.08, can_y, ground(can_x, can_y) + 0.43), 0.035, 0.3, red,
                            segments=8, radius_top=0.02)]

    cam = kit.camera((-1.8, -10.0, 3.9), (0.8, 5.0, 2.6), 58.0, WIDTH, HEIGHT)

    return Location(
        scene_id="scenes/path", width=WIDTH, height=HEIGHT, camera=cam, front_cm=50.0, back_cm=5000.0,
        sprites=[Sprite_spec("oil_can", "ALPHA_SPRITE_WITH_Z_BUFFER", oil_can, removable=True),
                 Sprite_spec("bush", "ALPHA_SPRITE_WITH_Z_BUFFER", bush)],
        markers=[(-1.5, 0.4, ground(-1.5, 0.4)), (1.0, 4.4, ground(1.0, 4.4)), (-4.0, 2.6, ground(-4.0, 2.6) + 0.3),
                 (door_x + 0.15 * math.cos(towards), door_y + 0.15 * math.sin(towards), door.location.z + 1.5),
                 _on_tower(towards + 0.45, base, 3.0)],
        neighbours={"harbour": "scenes/harbour", "lantern_room": "scenes/lantern_room"},
        walk_map=Map_spec(x_range=(-8.5, 7.0), y_range=(-5.0, 11.0), walkable=[path], height_range_cm=(0.0, 800.0),
                          clearance=0.2),
    )


def _on_tower(angle, base, height):
    """A point on the tower's wall, at one of its mesh's corners."""
    segments = 64
    angle = 2 * math.pi * round(angle / (2 * math.pi / segments)) / segments
    radius = TOWER_RADIUS + (2.8 - TOWER_RADIUS) * height / 30.0
    return (TOWER[0] + radius * math.cos(angle), TOWER[1] + radius * math.sin(angle), base + height)


def _rounded(points, passes=3):
    """Cuts the corners of the polyline (Chaikin), so that the strip does not
    fold over itself in the bends."""
    for _ in range(passes):
        result = [points[0]]
        for (x0, y0), (x1, y1) in zip(points, points[1:]):
            result += [(0.75 * x0 + 0.25 * x1, 0.75 * y0 + 0.25 * y1), (0.25 * x0 + 0.75 * x1, 0.25 * y0 + 0.75 * y1)]
        points = result[:1] + result[2:-1] + [points[-1]]
    return points


def _densify(points, spacing):
    """The polyline with extra points so that the ribbon follows the ground."""
    result = []
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        steps = max(1, int(math.hypot(x1 - x0, y1 - y0) / spacing))
        result += [(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps) for i in range(steps)]
    return result + [points[-1]]
