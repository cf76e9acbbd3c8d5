"""The lantern room at the top of the lighthouse: a round room of windows
around the great lamp, seen close up. The lamp burns in a sprite of its own,
which the game shows once the keeper has lit it."""

import math

import scene_kit as kit
from location import Location, Map_spec, Sprite_spec

WIDTH, HEIGHT = 2048, 1536
RADIUS = 3.2


def build():
    kit.sky(strength=0.35, sun_elevation=1.5, sun_rotation=200.0, air=1.5, dust=2.0, tint=(0.7, 0.8, 1.0))
    kit.sun(1.5, 200.0 - 90.0, 1.0, colour=(1.0, 0.6, 0.4))

    planks = kit.stripes("floor", (0.13, 0.085, 0.05), (0.06, 0.04, 0.022), 4.0, axis="X")
    paint = kit.material("wall", (0.18, 0.24, 0.2), roughness=0.5, noise=((0.14, 0.19, 0.16), 6.0))
    iron = kit.material("iron", (0.03, 0.03, 0.035), roughness=0.35, metallic=0.9)
    brass = kit.material("brass", (0.55, 0.4, 0.15), roughness=0.25, metallic=1.0)
    prism = kit.material("prism", (0.85, 0.9, 0.85), roughness=0.05, transmission=0.9)
    glow = kit.material("prism_lit", (0.9, 0.75, 0.45), roughness=0.1, emission=(1.0, 0.62, 0.28), strength=1.6)
    wood = kit.material("bench", (0.16, 0.09, 0.045), roughness=0.6, noise=((0.09, 0.05, 0.025), 7.0))
    water = kit.material("water", (0.005, 0.02, 0.025), roughness=0.06, bump=0.12, noise=((0.004, 0.014, 0.02), 0.8))

    kit.box("sea", (-600, -600, -42.0), (600, 600, -41.5), water)
    floor = kit.cylinder("floor", (0, 0, -0.1), RADIUS, 0.1, planks, segments=64, smooth=False)
    kit.ring("wall", (0, 0), RADIUS, RADIUS + 0.15, -0.1, 1.0, paint, segments=64)
    kit.ring("sill", (0, 0), RADIUS - 0.05, RADIUS + 0.2, 1.0, 1.08, iron, segments=64)
    kit.ring("lintel", (0, 0), RADIUS - 0.05, RADIUS + 0.2, 2.9, 3.05, iron, segments=64)
    for i in range(12):
        a = 2 * math.pi * (i + 0.5) / 12
        kit.cylinder("mullion", (RADIUS * math.cos(a), RADIUS * math.sin(a), 1.0), 0.045, 1.95, iron, segments=10)
    kit.cylinder("roof", (0, 0, 3.05), RADIUS + 0.25, 1.6, iron, segments=64, radius_top=0.35)
    kit.ring("gallery", (0, 0), RADIUS + 0.2, RADIUS + 1.1, -0.15, -0.1, iron, segments=64)

    # The hatch down to the stairs.
    hatch = kit.box("hatch", (-2.3, -1.2, -0.09), (-1.3, -0.2, 0.005), iron)

    # The lamp: a pedestal, and a barrel of prisms in a brass frame.
    kit.cylinder("pedestal", (0, 0, 0), 0.45, 0.95, iron, segments=32, radius_top=0.35)
    lens = []
    for i in range(6):
        z = 1.0 + 0.2 * i
        bulge = math.sin(math.pi * (i + 0.5) / 6)
        lens.append(kit.cylinder("prism", (0, 0, z), 0.45 + 0.22 * bulge, 0.18, prism, segments=48,
                                 radius_top=0.45 + 0.22 * math.sin(math.pi * (i + 1) / 6)))
        kit.ring("frame", (0, 0), 0.44 + 0.22 * bulge, 0.48 + 0.22 * bulge, z + 0.17, z + 0.2, brass, segments=48)
    kit.cylinder("lamp_cap", (0, 0, 2.2), 0.5, 0.25, brass, segments=32, radius_top=0.15)
    flame = kit.point_light("flame", (0, 0, 1.6), 0.0, colour=(1.0, 0.65, 0.3), radius=0.2)

    def light_the_lamp(lit):
        for obj in lens:
            obj.data.materials[0] = glow if lit else prism
        flame.data.energy = 150.0 if lit else 0.0

    # A bench under the windows in front, a lantern to see by.
    bench = [kit.box("bench_seat", (0.95, -0.95, 0.42), (2.05, -0.55, 0.5), wood),
             kit.box("bench_leg", (1.0, -0.9, 0.0), (1.1, -0.6, 0.42), wood),
             kit.box("bench_leg", (1.9, -0.9, 0.0), (2.0, -0.6, 0.42), wood)]
    kit.point_light("hand_lantern", (-2.4, 1.6, 1.2), 150.0, colour=(1.0, 0.7, 0.4), radius=0.1)

    cam = kit.camera((0.2, -2.85, 1.7), (0.0, 0.0, 1.15), 80.0, WIDTH, HEIGHT)

    return Location(
        scene_id="scenes/lantern_room", width=WIDTH, height=HEIGHT, camera=cam, front_cm=20.0, back_cm=1500.0, samples=128,
        sprites=[Sprite_spec("lamp_lit", "ALPHA_SPRITE_WITH_Z_BUFFER", lens, in_background=True,
                             prepare=light_the_lamp),
                 Sprite_spec("bench", "ALPHA_SPRITE_WITH_Z_BUFFER", bench)],
        markers=[(1.6, 1.0, 0.0), (-1.8, -0.7, 0.005), (1.0, 0.5, 0.0),
                 # On the wall, at a corner of its mesh.
                 (RADIUS * math.cos(math.radians(140.625)), RADIUS * math.sin(math.radians(140.625)), 0.6)],
        neighbours={"path": "scenes/path"},
        walk_map=Map_spec(x_range=(-3.2, 3.2), y_range=(-3.2, 3.2), walkable=[floor, hatch], height_range_cm=(0.0, 100.0),
                          clearance=0.3, ceiling=2.6),
        close_up_cameras=["closeup"],
        lights={"flame": flame},
        lighting_variants={"lamp_lit": light_the_lamp},
    )
