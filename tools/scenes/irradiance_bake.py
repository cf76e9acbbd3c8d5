"""Bakes a location's irradiance volume, run inside Blender by make_scenes.py.

The volume is an octree over the walkable ground (docs/content-pipeline.md):
the root is a cube around it, and cells that reach the band where characters
stand are split, a few levels deep. At each corner of the cells Cycles
renders a small equirectangular panorama (linear radiance) from where a
character would be lit: the nearest walkable point, between 30 cm and 2 m
above the ground there. The panorama and the scene's lights (which camera
rays never see: their direct light is added for each light the point sees)
are projected onto second-order spherical harmonics in the engine's frame,
with the signs the renderer's irradiance effect takes:

    L0 = 0.282095         L1 = -0.488603 y      L2 = 0.488603 z
    L3 = -0.488603 x      L4 = 1.092548 xy      L5 = -1.092548 yz
    L6 = 0.315392 (3z^2 - 1)                    L7 = -1.092548 xz
    L8 = 0.546274 (x^2 - y^2)

Each sample also carries the direction towards its dominant light (the
light that puts most on the ground, else the brightest part of the
surroundings) and the light a shadow leaves: the irradiance on the ground
without what comes from within 25 degrees of that direction, over the whole
irradiance on the ground (weighted colour and its weight), as a display
value.
"""

import math
import os
import struct

import bpy
import numpy as np
from mathutils import Vector

import scene_kit as kit

PANORAMA_WIDTH, PANORAMA_HEIGHT = 64, 32
SAMPLES = 32
# Where characters are: panoramas are taken this far above the ground.
BAND_CM = (30.0, 200.0)
# Cells reaching this far above the walkable ground are split.
REACH_CM = 250.0
# The volume reaches this far beyond the walkable ground.
MARGIN_CM = 100.0
# Radiance to the values the effect multiplies texels with: the renders'
# exposure, and the slope of their view transform at mid-grey, so that a
# model's colours sit near the painted ones.
DISPLAY_GAIN = 2.0 ** -0.6 * 2.55
LUMINANCE = np.array([0.2126, 0.7152, 0.0722])
# A character's shadow hides from the ground the light within this angle of
# the dominant light's direction.
SHADOW_CONE_DEGREES = 25.0


def basis(d):
    """The nine basis functions at engine directions d (N, 3) -> (N, 9)."""
    x, y, z = d[:, 0], d[:, 1], d[:, 2]
    return np.stack([np.full_like(x, 0.282095), -0.488603 * y, 0.488603 * z, -0.488603 * x,
                     1.092548 * x * y, -1.092548 * y * z, 0.315392 * (3 * z * z - 1), -1.092548 * x * z,
                     0.546274 * (x * x - y * y)], axis=1)


def engine_direction(v):
    return np.array([v[0], -v[1], v[2]])


# ----------------------------------------------------------------------------
# The walkable ground, from the walk maps' source pictures.

def read_grey(path):
    image = bpy.data.images.load(path)
    image.colorspace_settings.name = "Non-Color"
    width, height = image.size
    pixels = np.empty(width * height * 4, np.float32)
    image.pixels.foreach_get(pixels)
    bpy.data.images.remove(image)
    return np.flipud(pixels.reshape(height, width, 4))[..., 0]


class Ground:
    """Walkable cells in engine cm: positions (N, 2) and heights (N)."""

    def __init__(self, walkable_png, terrain_png, bounds):
        walkable = read_grey(walkable_png) > 0.5
        heights = bounds["min"] + read_grey(terrain_png) * (bounds["max"] - bounds["min"])
        rows, columns = walkable.shape
        xs = bounds["left"] + np.arange(columns) * (bounds["right"] - bounds["left"]) / (columns - 1)
        ys = bounds["top"] + np.arange(rows) * (bounds["bottom"] - bounds["top"]) / (rows - 1)
        grid_x, grid_y = np.meshgrid(xs, ys)
        self.points = np.stack([grid_x[walkable], grid_y[walkable]], axis=1)
        self.heights = heights[walkable]
        if not len(self.points):
            raise RuntimeError("no walkable ground to bake the light over")

    def nearest(self, x, y):
        """The walkable point nearest to (x, y) and the ground's height there."""
        i = int(np.argmin((self.points[:, 0] - x) ** 2 + (self.points[:, 1] - y) ** 2))
        return self.points[i, 0], self.points[i, 1], self.heights[i]

    def reaches(self, low, high):
        """Whether characters on the ground reach into the box (low, high)."""
        inside = ((self.points[:, 0] >= low[0] - MARGIN_CM) & (self.points[:, 0] <= high[0] + MARGIN_CM) &
                  (self.points[:, 1] >= low[1] - MARGIN_CM) & (self.points[:, 1] <= high[1] + MARGIN_CM))
        heights = self.heights[inside]
        return bool(np.any((heights <= high[2]) & (heights + REACH_CM >= low[2])))


# ----------------------------------------------------------------------------
# The octree.

class Cell:
    def __init__(self, low, high):
        self.low, self.high = low, high
        self.children = []

    def corner(self, k):
        return tuple(self.high[axis] if k & bit else self.low[axis] for axis, bit in ((0, 4), (1, 2), (2, 1)))


def build_octree(ground, depth):
    low_xy = ground.points.min(axis=0) - MARGIN_CM
    high_xy = ground.points.max(axis=0) + MARGIN_CM
    # Whole centimetres that halve exactly down to the leaves, so that the
    # engine, halving in single precision, finds the same cells.
    step = 2 ** depth
    size = max(high_xy[0] - low_xy[0], high_xy[1] - low_xy[1], ground.heights.ptp() + REACH_CM)
    size = step * math.ceil(size / step)
    centre = np.round((low_xy + high_xy) / 2)
    low = (float(centre[0]) - size // 2, float(centre[1]) - size // 2, float(math.floor(ground.heights.min())) - 10)
    root = Cell(low, tuple(v + size for v in low))

    def split(cell, level):
        if level == depth or not ground.reaches(cell.low, cell.high):
            return
        mid = tuple((a + b) / 2 for a, b in zip(cell.low, cell.high))
        for j in range(8):
            low = tuple(mid[a] if j & bit else cell.low[a] for a, bit in ((0, 4), (1, 2), (2, 1)))
            high = tuple(cell.high[a] if j & bit else mid[a] for a, bit in ((0, 4), (1, 2), (2, 1)))
            child = Cell(low, high)
            cell.children.append(child)
            split(child, level + 1)

    split(root, 0)
    return root


def corners_of(root):
    """Every distinct corner of the tree's cells, in depth-first order."""
    found = {}

    def visit(cell):
        for k in range(8):
            found.setdefault(tuple(round(v, 3) for v in cell.corner(k)), len(found))
        for child in cell.children:
            visit(child)

    visit(root)
    return found


# ----------------------------------------------------------------------------
# Panoramas.

class Panorama:
    def __init__(self, work):
        scene = bpy.context.scene
        data = bpy.data.cameras.new("light_probe")
        data.type = "PANO"
        data.cycles.panorama_type = "EQUIRECTANGULAR"
        data.clip_start = 0.01
        data.clip_end = 5000.0
        self.camera = bpy.data.objects.new("light_probe", data)
        # The picture's poles on the world's z axis.
        self.camera.rotation_euler = (math.pi / 2, 0.0, 0.0)
        scene.collection.objects.link(self.camera)
        self.work = work
        self.count = 0

    def render(self, location, samples):
        """Linear radiance (h, w, 3) seen from `location` (Blender metres)."""
        scene = bpy.context.scene
        saved = (scene.camera, scene.render.resolution_x, scene.render.resolution_y, scene.render.use_border)
        scene.camera = self.camera
        self.camera.location = location
        scene.render.resolution_x, scene.render.resolution_y = PANORAMA_WIDTH, PANORAMA_HEIGHT
        scene.render.use_border = False
        scene.render.film_transparent = False
        scene.cycles.samples = samples
        scene.cycles.use_adaptive_sampling = False
        scene.cycles.filter_width = 1.0
        scene.use_nodes = True
        tree = scene.node_tree
        for node in list(tree.nodes):
            tree.nodes.remove(node)
        layers = tree.nodes.new("CompositorNodeRLayers")
        output = tree.nodes.new("CompositorNodeOutputFile")
        self.count += 1
        output.base_path = os.path.join(self.work, "probe%04d" % self.count)
        output.format.file_format = "OPEN_EXR"
        output.format.color_depth = "32"
        tree.links.new(layers.outputs["Image"], output.inputs[0])
        scene.frame_set(1)
        bpy.ops.render.render(write_still=False)
        scene.camera, scene.render.resolution_x, scene.render.resolution_y, scene.render.use_border = saved
        file = os.path.join(output.base_path, sorted(os.listdir(output.base_path))[0])
        return kit.read_image(file)[..., :3].astype(np.float64)

    def directions(self):
        """The world direction of every pixel, from a render of a sky that
        shows its own direction, with everything else hidden."""
        scene = bpy.context.scene
        world = bpy.data.worlds.new("directions")
        world.use_nodes = True
        nodes, links = world.node_tree.nodes, world.node_tree.links
        coords = nodes.new("ShaderNodeTexCoord")
        to_colour = nodes.new("ShaderNodeVectorMath")
        to_colour.operation = "MULTIPLY_ADD"
        to_colour.inputs[1].default_value = (0.5, 0.5, 0.5)
        to_colour.inputs[2].default_value = (0.5, 0.5, 0.5)
        links.new(coords.outputs["Generated"], to_colour.inputs[0])
        links.new(to_colour.outputs["Vector"], nodes["Background"].inputs["Color"])
        saved_world = scene.world
        shown = [obj for obj in scene.objects if not obj.hide_render and obj.type in ("MESH", "LIGHT")]
        for obj in shown:
            obj.hide_render = True
        scene.world = world
        try:
            colour = self.render((0.0, 0.0, 0.0), 1)
        finally:
            scene.world = saved_world
            for obj in shown:
                obj.hide_render = False
            bpy.data.worlds.remove(world)
        d = colour * 2 - 1
        length = np.linalg.norm(d, axis=-1, keepdims=True)
        if np.abs(length - 1).max() > 0.02:
            raise RuntimeError("the panorama's directions did not come out as unit vectors")
        return d / length


# ----------------------------------------------------------------------------
# Lights that camera rays do not see.

def direct_lights(point):
    """(engine direction towards the light, RGB irradiance facing it) of
    every light that the point (Blender metres) sees."""
    scene = bpy.context.scene
    depsgraph = bpy.context.evaluated_depsgraph_get()
    origin = Vector(point)
    found = []
    for obj in scene.objects:
        if obj.type != "LIGHT" or obj.hide_render or obj.data.energy == 0:
            continue
        light = obj.data
        colour = np.array(light.color[:3]) * light.energy
        if light.type == "SUN":
            towards = (obj.matrix_world.to_3x3() @ Vector((0, 0, 1))).normalized()
            distance = 1e6
            irradiance = colour
        elif light.type == "POINT":
            offset = obj.matrix_world.translation - origin
            distance = offset.length
            towards = offset.normalized()
            # Cycles' point lights: radiant intensity power / (4 pi).
            irradiance = colour / (4 * math.pi * distance * distance)
        else:
            raise RuntimeError("light %s: only sun and point lights are baked" % obj.name)
        hit, location, _, _, _, _ = scene.ray_cast(depsgraph, origin + towards * 0.001, towards, distance=distance)
        if not hit:
            found.append((engine_direction(towards), irradiance))
    return found


# ----------------------------------------------------------------------------
# Samples and the file.

def light_sample(radiance, directions, lights):
    """The record of one corner from its panorama (Blender directions) and
    the direct lights: coefficients (3, 9), colour weight, weighted colour,
    light direction."""
    d = np.stack([directions[..., 0], -directions[..., 1], directions[..., 2]], axis=-1).reshape(-1, 3)
    # Solid angles of the pixels of an equirectangular picture whose poles
    # lie on z, made to sum to the whole sphere.
    weights = np.sqrt(np.maximum(0.0, 1.0 - d[:, 2] ** 2))
    weights *= 4 * math.pi / weights.sum()
    r = radiance.reshape(-1, 3)
    coefficients = (basis(d) * weights[:, None]).T @ r
    # What each pixel and each light puts on the ground.
    pixels_on_ground = r * (weights * np.maximum(d[:, 2], 0.0))[:, None]
    lights_on_ground = [irradiance * max(towards[2], 0.0) for towards, irradiance in lights]
    up = pixels_on_ground.sum(axis=0) + sum(lights_on_ground, np.zeros(3))
    for towards, irradiance in lights:
        coefficients += np.outer(basis(towards[None, :])[0], irradiance)

    # The dominant light is the light that puts most on the ground; where no
    # light reaches, the brightest part of the surroundings (the direction of
    # the luminance's first-order band).
    strongest = max(range(len(lights)), key=lambda i: lights_on_ground[i] @ LUMINANCE, default=None)
    if strongest is not None and lights_on_ground[strongest] @ LUMINANCE > 0:
        direction = lights[strongest][0]
    else:
        first = np.stack([-coefficients[3], -coefficients[1], coefficients[2]]) @ LUMINANCE
        length = np.linalg.norm(first)
        direction = first / length if length > 1e-9 else np.array([0.0, 0.0, 1.0])
    # A character's shadow takes from the ground what comes from around that
    # direction; the rest stays. Shadows darken the painted, display-referred
    # pictures: the share kept goes through their transfer curve.
    around = math.cos(math.radians(SHADOW_CONE_DEGREES))
    blocked = pixels_on_ground[d @ direction >= around].sum(axis=0)
    blocked += sum((on for (towards, _), on in zip(lights, lights_on_ground) if towards @ direction >= around),
                   np.zeros(3))
    kept = np.clip(1 - blocked / np.maximum(up, 1e-9), 0.0, 1.0)
    shadowed = up * kept ** (1 / 2.2)
    return coefficients.T * DISPLAY_GAIN, up * DISPLAY_GAIN, shadowed * DISPLAY_GAIN, direction


def write_volume(path, root, corners, records):
    data = bytearray(struct.pack("<I", len(records)))
    for position, (coefficients, weight, weighted, direction) in zip(sorted(corners, key=corners.get), records):
        data += struct.pack("<3f", *position)
        for channel in coefficients:
            data += struct.pack("<9f", *channel)
        data += struct.pack("<9f", *weight, *weighted, *direction)

    def cell(c):
        nonlocal data
        data += bytes([1 if c.children else 0]) + bytes(8)
        data += struct.pack("<8I", *[corners[tuple(round(v, 3) for v in c.corner(k))] for k in range(8)])
        for k in range(8):
            data += struct.pack("<3f", *c.corner(k))
        for child in c.children:
            cell(child)

    cell(root)
    with open(path, "wb") as out:
        out.write(bytes(data))


def sun_discs():
    """The sky textures that draw a sun disc. The disc lights no surface in
    the renders (the scenes' sun lamps do), but a panorama's camera rays
    would catch it, now and then, in a single pixel."""
    world = bpy.context.scene.world
    if not world or not world.node_tree:
        return []
    return [node for node in world.node_tree.nodes
            if node.bl_idname == "ShaderNodeTexSky" and node.sky_type == "NISHITA" and node.sun_disc]


def bake(ground, depth, work, path, log, samples=SAMPLES):
    """Bakes the current Blender scene's light over the ground into `path`."""
    root = build_octree(ground, depth)
    corners = corners_of(root)
    panorama = Panorama(work)
    directions = panorama.directions()
    discs = sun_discs()
    for node in discs:
        node.sun_disc = False
    # Only the probe moves between the panoramas: Cycles keeps the scene.
    bpy.context.scene.render.use_persistent_data = True
    log("light: %d samples, octree %d levels deep" % (len(corners), depth))
    records = []
    for i, corner in enumerate(sorted(corners, key=corners.get)):
        x, y, height = ground.nearest(corner[0], corner[1])
        z = min(max(corner[2], height + BAND_CM[0]), height + BAND_CM[1])
        point = (x / kit.CM_PER_M, -y / kit.CM_PER_M, z / kit.CM_PER_M)
        records.append(light_sample(panorama.render(point, samples), directions, direct_lights(point)))
        if (i + 1) % 25 == 0:
            log("light: %d of %d" % (i + 1, len(corners)))
    bpy.context.scene.render.use_persistent_data = False
    for node in discs:
        node.sun_disc = True
    bpy.data.objects.remove(panorama.camera)
    write_volume(path, root, corners, records)
