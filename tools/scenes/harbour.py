"""The harbour: a stone quay with a wooden pier, a moored boat, a shed and a
stack of crates, the stairs up to the cliff path on the right and the
lighthouse far off on its headland, in the light of the evening after a storm."""

import math

import scene_kit as kit
from location import Animation_spec, Location, Map_spec, Sprite_spec

WIDTH, HEIGHT = 2560, 1536


def build():
    kit.sky(strength=0.45, sun_elevation=6.0, sun_rotation=235.0, air=1.2, dust=1.5, tint=(0.8, 0.86, 1.0))
    kit.sun(6.0, 235.0 - 90.0, 1.6, colour=(1.0, 0.72, 0.48))

    stone = kit.slabs("stone", (0.14, 0.135, 0.125), (0.06, 0.06, 0.055), 0.6)
    slabs = kit.slabs("slabs", (0.2, 0.19, 0.17), (0.08, 0.075, 0.07), 1.2)
    wood = kit.stripes("planks", (0.16, 0.1, 0.055), (0.06, 0.04, 0.025), 3.0, axis="X")
    dark_wood = kit.material("posts", (0.06, 0.04, 0.025), roughness=0.8, noise=((0.035, 0.025, 0.015), 6.0))
    water = kit.material("water", (0.005, 0.02, 0.025), roughness=0.06, bump=0.12, noise=((0.004, 0.014, 0.02), 0.8))
    iron = kit.material("iron", (0.03, 0.03, 0.035), roughness=0.4, metallic=0.8)
    crate_wood = kit.stripes("crate", (0.3, 0.19, 0.08), (0.13, 0.08, 0.035), 4.0, axis="Z")
    hull = kit.material("hull", (0.3, 0.035, 0.02), roughness=0.45)
    white = kit.material("paint", (0.62, 0.6, 0.55), roughness=0.55)
    roof = kit.material("roof", (0.05, 0.06, 0.07), roughness=0.6, noise=((0.03, 0.035, 0.045), 10.0))
    rock = kit.terrain("rock", (0.12, 0.115, 0.1), (0.06, 0.1, 0.025))

    # Sea and quay: the quay top is the floor at height 0.
    kit.box("sea", (-300, -40, -1.3), (300, 400, -1.2), water)
    quay = kit.box("quay", (-18, -12, -2.5), (16, 1.5, 0.0), slabs)
    quay_back = kit.box("quay_back", (-18, 1.5, -2.5), (-3.2, 7.0, 0.0), slabs)
    kit.box("quay_wall", (-18, 1.45, -2.5), (16, 1.6, -0.05), stone)

    # The pier runs out to sea from the quay's edge.
    pier = kit.box("pier", (2.6, 1.5, -0.12), (4.8, 15.0, 0.0), wood)
    for y in (3.5, 6.5, 9.5, 12.5, 14.8):
        for x in (2.75, 4.65):
            kit.cylinder("pier_post", (x, y, -1.6), 0.12, 1.55, dark_wood, segments=12)

    # The boat, moored to the left of the pier.
    boat = [
        kit.sphere("boat_hull", (0.9, 8.0, -1.05), 1.0, hull, scale=(1.15, 3.3, 0.75), subdivisions=4),
        kit.box("boat_deck", (-0.05, 6.0, -0.55), (1.85, 10.2, -0.45), wood),
        kit.box("boat_cabin", (0.25, 8.4, -0.5), (1.55, 9.8, 0.65), white, bevel=0.04),
        kit.box("boat_roof", (0.15, 8.3, 0.65), (1.65, 9.9, 0.75), roof),
        kit.cylinder("boat_mast", (0.9, 7.2, -0.5), 0.07, 6.0, dark_wood, segments=12),
    ]

    # Bollards along the edge, a lamp post, the shed on the back quay.
    bollards = [kit.cylinder("bollard", (x, 1.0, 0.0), 0.18, 0.55, iron, segments=16, radius_top=0.14)
                for x in (-4.5, 1.2, 6.8)]
    lamp = [kit.cylinder("lamp_post", (-2.2, -0.6, 0.0), 0.07, 3.4, iron, segments=12),
            kit.box("lamp_head", (-2.38, -0.78, 3.4), (-2.02, -0.42, 3.85), iron)]
    shed = kit.box("shed", (-11.0, 2.8, 0.0), (-4.6, 6.6, 3.0), wood)
    kit.mesh_object("shed_roof", [(-11.3, 2.5, 3.0), (-4.3, 2.5, 3.0), (-4.3, 6.9, 3.0), (-11.3, 6.9, 3.0),
                                  (-11.3, 4.7, 4.4), (-4.3, 4.7, 4.4)],
                    [(0, 1, 5, 4), (2, 3, 4, 5), (0, 4, 3), (1, 2, 5)], roof)
    kit.box("shed_door", (-8.4, 2.76, 0.0), (-7.2, 2.8, 2.2), dark_wood)

    # The stairs up to the cliff path, and the rocks they climb.
    steps = []
    for i in range(8):
        x0 = 6.2 + 0.45 * i
        steps.append(kit.box("step", (x0, -3.2, 0.0), (x0 + 0.45, -1.4, 0.2 * (i + 1)), stone))
    steps.append(kit.box("landing", (9.8, -3.2, 0.0), (12.5, -1.4, 1.6), stone))
    def cliff(x, y):
        rise = min(1.0, max(0.0, (x - 8.0) / 7.0))
        return 1.6 + 7.0 * rise * rise * (3 - 2 * rise) + 0.4 * math.sin(0.7 * x) * math.sin(0.5 * y) * rise

    kit.heightfield("cliff", (8.0, 70.0), (-3.2, 120.0), 0.5, cliff, rock)

    # The lighthouse on the headland above the harbour.
    kit.cylinder("lighthouse", (30.0, 70.0, 8.0), 2.2, 9.0, white, radius_top=1.7)
    kit.cylinder("lighthouse_gallery", (30.0, 70.0, 17.0), 2.1, 0.25, iron)
    kit.cylinder("lighthouse_lantern", (30.0, 70.0, 17.25), 1.4, 1.8, iron)

    # Barrels by the shed.
    for x, y in ((-4.1, 3.2), (-3.7, 4.0)):
        kit.cylinder("barrel", (x, y, 0.0), 0.32, 0.9, dark_wood, segments=20)

    # Crates stacked in front of the walkable quay.
    crates = [
        kit.box("crate", (-2.9, -4.1, 0.0), (-2.05, -3.25, 0.85), crate_wood, bevel=0.03),
        kit.box("crate", (-1.98, -4.0, 0.0), (-1.13, -3.15, 0.85), crate_wood, bevel=0.03),
        kit.box("crate", (-2.5, -4.05, 0.85), (-1.65, -3.2, 1.7), crate_wood, bevel=0.03),
    ]

    # A gull beating its wings high over the water.
    gull = _gull((-3.5, 24.0, 7.5))

    cam = kit.camera((1.6, -10.5, 3.1), (1.6, 0.0, 1.45), 62.0, WIDTH, HEIGHT)

    return Location(
        scene_id="scenes/harbour", width=WIDTH, height=HEIGHT, camera=cam, front_cm=50.0, back_cm=6000.0,
        sprites=[Sprite_spec("boat", "ALPHA_SPRITE_WITH_Z_BUFFER", boat),
                 Sprite_spec("crates", "ALPHA_SPRITE_WITH_Z_BUFFER", crates)],
        animations=[Animation_spec("gulls", "ALPHA_SPRITE_WITHOUT_Z", gull["objects"], len(GULL_LIFTS), gull["pose"])],
        markers=[(0.0, -2.0, 0.0), (3.7, 6.0, 0.0), (-5.5, 2.8, 2.2), (-6.0, 2.8, 1.5), (6.4, -2.3, 0.2), (10.0, 5.0, 4.0),
                 (1.2, 0.84, 0.3)],
        neighbours={"path": "scenes/path"},
        walk_map=Map_spec(x_range=(-11.0, 12.5), y_range=(-5.5, 15.0), walkable=[quay, quay_back, pier] + steps,
                          height_range_cm=(0.0, 200.0)),
    )


# The turn of the gull's wings about their root in each frame (a negative turn
# lifts the tip): level, up, down. No two frames look alike, so two pictures
# one or two frames apart always show the wings beating.
GULL_LIFTS = (0.0, -0.6, 0.6)


def _gull(centre):
    feathers = kit.material("gull", (0.85, 0.85, 0.83), roughness=0.7)
    body = kit.sphere("gull_body", centre, 0.25, feathers, scale=(1.0, 0.35, 0.3), subdivisions=2)
    cx, cy, cz = centre
    wings = []
    for side in (-1, 1):
        wing = kit.box("gull_wing", (0.0, -0.18, -0.015), (0.75, 0.18, 0.015), feathers)
        wing.location = (cx + 0.08 * side, cy, cz + 0.03)
        wing.rotation_euler = (0.0, 0.0, 0.0 if side > 0 else math.pi)
        wings.append(wing)

    def pose(frame):
        lift = GULL_LIFTS[frame]
        for side, wing in zip((-1, 1), wings):
            wing.rotation_euler = (0.0, lift, 0.0 if side > 0 else math.pi)

    return {"objects": [body] + wings, "pose": pose}
