"""Building blocks of the demo's location generator, run inside Blender.

Blender works in metres in a right-handed frame with z up. The engine's world
is in centimetres and mirrored in y (seen from above, its x runs right and its
y down, like the rows of a picture), so an engine point is
(100 x, -100 y, 100 z) of the Blender point. Under that mirror a Blender
camera's right vector becomes the engine's up x look, which is how the scene
manifests rebuild it, so pictures are not mirrored on screen.
"""

import math
import os
import struct
import zlib

import bpy
import numpy as np
from mathutils import Vector

CM_PER_M = 100.0


def engine_point(v):
    return (v[0] * CM_PER_M, -v[1] * CM_PER_M, v[2] * CM_PER_M)


def engine_direction(v):
    return (v[0], -v[1], v[2])


# ----------------------------------------------------------------------------
# PNG files, written here so that 16-bit values go to disk unchanged.

def _png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, pixels):
    """pixels: uint8 (h, w, 3|4) or uint16 (h, w) / (h, w, 3); rows top first."""
    pixels = np.ascontiguousarray(pixels)
    height, width = pixels.shape[:2]
    channels = 1 if pixels.ndim == 2 else pixels.shape[2]
    bits = 16 if pixels.dtype == np.uint16 else 8
    colour_type = {1: 0, 3: 2, 4: 6}[channels]
    rows = pixels.astype(">u2" if bits == 16 else np.uint8).reshape(height, -1).view(np.uint8)
    raw = np.hstack([np.zeros((height, 1), np.uint8), rows]).tobytes()
    header = struct.pack(">IIBBBBB", width, height, bits, colour_type, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(_png_chunk(b"IHDR", header))
        out.write(_png_chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(_png_chunk(b"IEND", b""))


def read_image(path):
    """Float pixels (h, w, 4), rows top first, as Blender loads them."""
    image = bpy.data.images.load(path)
    width, height = image.size
    pixels = np.empty(width * height * 4, np.float32)
    image.pixels.foreach_get(pixels)
    bpy.data.images.remove(image)
    return np.flipud(pixels.reshape(height, width, 4))


# ----------------------------------------------------------------------------
# Materials.

def material(name, colour, roughness=0.6, metallic=0.0, noise=None, bump=0.0, emission=None, strength=1.0,
             transmission=0.0, alpha=1.0):
    """A principled material; `noise` = (second colour, scale) mixes two colours
    by a noise texture, `bump` adds relief from the same noise."""
    mat = bpy.data.materials.new(name)
    mat.use_nodes = True
    nodes, links = mat.node_tree.nodes, mat.node_tree.links
    bsdf = nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = (*colour, 1.0)
    bsdf.inputs["Roughness"].default_value = roughness
    bsdf.inputs["Metallic"].default_value = metallic
    bsdf.inputs["Transmission"].default_value = transmission
    bsdf.inputs["Alpha"].default_value = alpha
    if emission:
        bsdf.inputs["Emission"].default_value = (*emission, 1.0)
        bsdf.inputs["Emission Strength"].default_value = strength
    if noise or bump:
        coords = nodes.new("ShaderNodeTexCoord")
        tex = nodes.new("ShaderNodeTexNoise")
        tex.inputs["Scale"].default_value = noise[1] if noise else 8.0
        tex.inputs["Detail"].default_value = 3.0
        links.new(coords.outputs["Object"], tex.inputs["Vector"])
        if noise:
            ramp = nodes.new("ShaderNodeValToRGB")
            ramp.color_ramp.elements[0].color = (*colour, 1.0)
            ramp.color_ramp.elements[1].color = (*noise[0], 1.0)
            links.new(tex.outputs["Fac"], ramp.inputs["Fac"])
            links.new(ramp.outputs["Color"], bsdf.inputs["Base Color"])
        if bump:
            bump_node = nodes.new("ShaderNodeBump")
            bump_node.inputs["Strength"].default_value = bump
            links.new(tex.outputs["Fac"], bump_node.inputs["Height"])
            links.new(bump_node.outputs["Normal"], bsdf.inputs["Normal"])
    return mat


def stripes(name, colour, second, count, axis="X", roughness=0.7):
    """Planks or courses: bands of two colours along an object axis."""
    mat = material(name, colour, roughness=roughness)
    nodes, links = mat.node_tree.nodes, mat.node_tree.links
    coords = nodes.new("ShaderNodeTexCoord")
    wave = nodes.new("ShaderNodeTexWave")
    wave.wave_type = "BANDS"
    wave.bands_direction = axis
    wave.inputs["Scale"].default_value = count
    wave.inputs["Distortion"].default_value = 0.4
    ramp = nodes.new("ShaderNodeValToRGB")
    ramp.color_ramp.interpolation = "CONSTANT"
    ramp.color_ramp.elements[0].color = (*colour, 1.0)
    ramp.color_ramp.elements[1].position = 0.85
    ramp.color_ramp.elements[1].color = (*second, 1.0)
    links.new(coords.outputs["Object"], wave.inputs["Vector"])
    links.new(wave.outputs["Color"], ramp.inputs["Fac"])
    links.new(ramp.outputs["Color"], mat.node_tree.nodes["Principled BSDF"].inputs["Base Color"])
    return mat


def slabs(name, colour, mortar, size, roughness=0.8):
    """Stone slabs or bricks laid in courses, on the object's x and y."""
    mat = material(name, colour, roughness=roughness, bump=0.2)
    nodes, links = mat.node_tree.nodes, mat.node_tree.links
    coords = nodes.new("ShaderNodeTexCoord")
    brick = nodes.new("ShaderNodeTexBrick")
    brick.inputs["Scale"].default_value = 1.0 / size
    brick.inputs["Color1"].default_value = (*colour, 1.0)
    brick.inputs["Color2"].default_value = tuple(0.8 * c for c in colour) + (1.0,)
    brick.inputs["Mortar"].default_value = (*mortar, 1.0)
    brick.inputs["Mortar Size"].default_value = 0.015
    brick.inputs["Brick Width"].default_value = 1.0
    brick.inputs["Row Height"].default_value = 0.5
    links.new(coords.outputs["Object"], brick.inputs["Vector"])
    links.new(brick.outputs["Color"], mat.node_tree.nodes["Principled BSDF"].inputs["Base Color"])
    return mat


def terrain(name, rock, grass, roughness=0.9):
    """Grass on the flat parts, rock where the ground is steep."""
    mat = material(name, rock, roughness=roughness, bump=0.4)
    nodes, links = mat.node_tree.nodes, mat.node_tree.links
    geometry = nodes.new("ShaderNodeNewGeometry")
    separate = nodes.new("ShaderNodeSeparateXYZ")
    noise = nodes.new("ShaderNodeTexNoise")
    noise.inputs["Scale"].default_value = 2.0
    add = nodes.new("ShaderNodeMath")
    add.operation = "MULTIPLY_ADD"
    add.inputs[1].default_value = 0.25
    ramp = nodes.new("ShaderNodeValToRGB")
    ramp.color_ramp.elements[0].position = 0.8
    ramp.color_ramp.elements[0].color = (*rock, 1.0)
    ramp.color_ramp.elements[1].position = 0.9
    ramp.color_ramp.elements[1].color = (*grass, 1.0)
    links.new(geometry.outputs["Normal"], separate.inputs["Vector"])
    links.new(noise.outputs["Fac"], add.inputs[0])
    links.new(separate.outputs["Z"], add.inputs[2])
    links.new(add.outputs["Value"], ramp.inputs["Fac"])
    links.new(ramp.outputs["Color"], nodes["Principled BSDF"].inputs["Base Color"])
    return mat


# ----------------------------------------------------------------------------
# Geometry.

def _object(name, mesh, mat):
    obj = bpy.data.objects.new(name, mesh)
    bpy.context.scene.collection.objects.link(obj)
    if mat:
        obj.data.materials.append(mat)
    return obj


def mesh_object(name, vertices, faces, mat, smooth=False):
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata([tuple(v) for v in vertices], [], faces)
    mesh.update()
    if smooth:
        for polygon in mesh.polygons:
            polygon.use_smooth = True
    return _object(name, mesh, mat)


def box(name, low, high, mat, bevel=0.0):
    (x0, y0, z0), (x1, y1, z1) = low, high
    vertices = [(x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0),
                (x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)]
    faces = [(0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6), (3, 0, 4, 7)]
    obj = mesh_object(name, vertices, faces, mat)
    if bevel:
        modifier = obj.modifiers.new("bevel", "BEVEL")
        modifier.width = bevel
        modifier.segments = 2
    return obj


def cylinder(name, centre, radius, height, mat, segments=32, radius_top=None, smooth=True):
    radius_top = radius if radius_top is None else radius_top
    cx, cy, cz = centre
    vertices, faces = [], []
    for i in range(segments):
        a = 2 * math.pi * i / segments
        vertices.append((cx + radius * math.cos(a), cy + radius * math.sin(a), cz))
        vertices.append((cx + radius_top * math.cos(a), cy + radius_top * math.sin(a), cz + height))
    for i in range(segments):
        j = (i + 1) % segments
        faces.append((2 * i, 2 * j, 2 * j + 1, 2 * i + 1))
    faces.append(tuple(2 * i for i in reversed(range(segments))))
    faces.append(tuple(2 * i + 1 for i in range(segments)))
    obj = mesh_object(name, vertices, faces, mat)
    if smooth:
        for polygon in obj.data.polygons[:segments]:
            polygon.use_smooth = True
    return obj


def ring(name, centre, inner, outer, bottom, top, mat, segments=48):
    """A thick tube: the wall of a round room, a frame, a rim."""
    cx, cy = centre
    vertices, faces = [], []
    for i in range(segments):
        a = 2 * math.pi * i / segments
        c, s = math.cos(a), math.sin(a)
        for radius in (inner, outer):
            vertices.append((cx + radius * c, cy + radius * s, bottom))
            vertices.append((cx + radius * c, cy + radius * s, top))
    for i in range(segments):
        a, b = 4 * i, 4 * ((i + 1) % segments)
        faces += [(a + 2, b + 2, b + 3, a + 3),   # outside
                  (b, a, a + 1, b + 1),           # inside
                  (a + 1, a + 3, b + 3, b + 1),   # top
                  (a, b, b + 2, a + 2)]           # bottom
    obj = mesh_object(name, vertices, faces, mat)
    for k, polygon in enumerate(obj.data.polygons):
        polygon.use_smooth = k % 4 < 2
    return obj


def sphere(name, centre, radius, mat, scale=(1, 1, 1), subdivisions=3, roughen=0.0, seed=0):
    bpy.ops.mesh.primitive_ico_sphere_add(subdivisions=subdivisions, radius=radius, location=centre)
    obj = bpy.context.active_object
    obj.name = name
    obj.scale = scale
    if roughen:
        rng = np.random.default_rng(seed)
        for vertex in obj.data.vertices:
            vertex.co *= 1.0 + roughen * (rng.random() - 0.5)
    for polygon in obj.data.polygons:
        polygon.use_smooth = True
    obj.data.materials.append(mat)
    return obj


def heightfield(name, x_range, y_range, step, height, mat):
    """A ground mesh z = height(x, y) over a rectangle."""
    xs = np.arange(x_range[0], x_range[1] + step / 2, step)
    ys = np.arange(y_range[0], y_range[1] + step / 2, step)
    vertices = [(x, y, height(x, y)) for y in ys for x in xs]
    n = len(xs)
    faces = [(j * n + i, j * n + i + 1, (j + 1) * n + i + 1, (j + 1) * n + i)
             for j in range(len(ys) - 1) for i in range(n - 1)]
    return mesh_object(name, vertices, faces, mat, smooth=True)


def ribbon(name, points, width, height, mat, lift=0.05, across=6):
    """A strip of the given width along a polyline, draped on `height` with
    `across` faces from side to side, so that it follows the ground's bumps."""
    vertices, faces = [], []
    for i, (x, y) in enumerate(points):
        before, after = points[max(0, i - 1)], points[min(len(points) - 1, i + 1)]
        dx, dy = after[0] - before[0], after[1] - before[1]
        length = math.hypot(dx, dy)
        nx, ny = -dy / length * width / 2, dx / length * width / 2
        for k in range(across + 1):
            t = 1.0 - 2.0 * k / across
            px, py = x + nx * t, y + ny * t
            vertices.append((px, py, height(px, py) + lift))
    row = across + 1
    for i in range(len(points) - 1):
        for k in range(across):
            faces.append((i * row + k, i * row + k + 1, (i + 1) * row + k + 1, (i + 1) * row + k))
    return mesh_object(name, vertices, faces, mat, smooth=True)


# ----------------------------------------------------------------------------
# Scene set-up.

def reset():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    scene.render.engine = "CYCLES"
    scene.cycles.device = "CPU"
    scene.cycles.use_denoising = False
    scene.cycles.max_bounces = 3
    scene.cycles.diffuse_bounces = 1
    scene.cycles.glossy_bounces = 1
    scene.cycles.transmission_bounces = 4
    scene.cycles.caustics_reflective = False
    scene.cycles.caustics_refractive = False
    scene.cycles.sample_clamp_indirect = 4.0
    scene.cycles.seed = 7
    scene.render.resolution_percentage = 100
    scene.render.film_transparent = False
    scene.view_settings.view_transform = "Filmic"
    scene.view_settings.look = "Medium High Contrast"
    scene.view_settings.exposure = -0.6
    scene.view_layers[0].use_pass_position = True
    scene.view_layers[0].use_pass_object_index = True
    return scene


def sky(strength=1.0, sun_elevation=6.0, sun_rotation=200.0, air=1.0, dust=1.0, tint=None):
    world = bpy.data.worlds.new("sky")
    world.use_nodes = True
    nodes, links = world.node_tree.nodes, world.node_tree.links
    background = nodes["Background"]
    texture = nodes.new("ShaderNodeTexSky")
    texture.sky_type = "NISHITA"
    texture.sun_elevation = math.radians(sun_elevation)
    texture.sun_rotation = math.radians(sun_rotation)
    texture.air_density = air
    texture.dust_density = dust
    if tint:
        mix = nodes.new("ShaderNodeMixRGB")
        mix.blend_type = "MULTIPLY"
        mix.inputs["Fac"].default_value = 1.0
        mix.inputs["Color2"].default_value = (*tint, 1.0)
        links.new(texture.outputs["Color"], mix.inputs["Color1"])
        links.new(mix.outputs["Color"], background.inputs["Color"])
    else:
        links.new(texture.outputs["Color"], background.inputs["Color"])
    background.inputs["Strength"].default_value = strength
    bpy.context.scene.world = world


def sun(direction_elevation, direction_rotation, strength, colour=(1, 1, 1), angle=2.0):
    light = bpy.data.lights.new("sun", "SUN")
    light.energy = strength
    light.color = colour
    light.angle = math.radians(angle)
    obj = bpy.data.objects.new("sun", light)
    bpy.context.scene.collection.objects.link(obj)
    obj.rotation_euler = (math.radians(90 - direction_elevation), 0, math.radians(direction_rotation))
    return obj


def point_light(name, location, power, colour=(1, 1, 1), radius=0.1):
    light = bpy.data.lights.new(name, "POINT")
    light.energy = power
    light.color = colour
    light.shadow_soft_size = radius
    obj = bpy.data.objects.new(name, light)
    obj.location = location
    bpy.context.scene.collection.objects.link(obj)
    return obj


def camera(location, target, horizontal_angle_deg, width, height, roll=0.0):
    """A perspective camera whose horizontal angle spans the picture's width."""
    data = bpy.data.cameras.new("camera")
    data.sensor_fit = "HORIZONTAL"
    data.angle = math.radians(horizontal_angle_deg)
    data.clip_start = 0.05
    data.clip_end = 2000.0
    obj = bpy.data.objects.new("camera", data)
    bpy.context.scene.collection.objects.link(obj)
    obj.location = location
    direction = Vector(target) - Vector(location)
    obj.rotation_euler = direction.to_track_quat("-Z", "Y").to_euler()
    obj.rotation_euler.rotate_axis("Z", math.radians(roll))
    scene = bpy.context.scene
    scene.camera = obj
    scene.render.resolution_x = width
    scene.render.resolution_y = height
    return obj


def camera_settings(cam, width, height, front_cm, back_cm):
    """The keys of a scene manifest's camera section."""
    bpy.context.view_layer.update()
    rotation = cam.matrix_world.to_3x3().normalized()
    up = rotation.col[1]
    look = -rotation.col[2]
    horizontal = cam.data.angle
    vertical = 2 * math.atan(math.tan(horizontal / 2) * height / width)
    look_e, up_e, pos_e = engine_direction(look), engine_direction(up), engine_point(cam.matrix_world.translation)
    return {
        "backplane_z": back_cm, "frontplane_z": front_cm,
        "horizontal_viewing_angle": horizontal, "vertical_viewing_angle": vertical,
        "look_x": look_e[0], "look_y": look_e[1], "look_z": look_e[2],
        "up_x": up_e[0], "up_y": up_e[1], "up_z": up_e[2],
        "pos_x": pos_e[0], "pos_y": pos_e[1], "pos_z": pos_e[2],
    }


def project(cam, point, width, height):
    """Pixel coordinates (continuous, rows down) and view depth in metres."""
    bpy.context.view_layer.update()
    local = cam.matrix_world.inverted() @ Vector(point)
    depth = -local.z
    tan_h = math.tan(cam.data.angle / 2)
    focal = width / 2 / tan_h
    return width / 2 + local.x / depth * focal, height / 2 - local.y / depth * focal, depth


def screen_box(cam, objects, width, height, margin=6):
    """The pixel rectangle (left, top, right, bottom) that holds the objects."""
    xs, ys = [], []
    bpy.context.view_layer.update()
    for obj in objects:
        for corner in obj.bound_box:
            x, y, _ = project(cam, obj.matrix_world @ Vector(corner), width, height)
            xs.append(x)
            ys.append(y)
    left = max(0, int(math.floor(min(xs))) - margin)
    top = max(0, int(math.floor(min(ys))) - margin)
    right = min(width, int(math.ceil(max(xs))) + margin)
    bottom = min(height, int(math.ceil(max(ys))) + margin)
    return left, top, right, bottom


# ----------------------------------------------------------------------------
# Rendering passes into arrays.

class Renderer:
    """Renders the current scene into numpy arrays through the compositor's
    file output, one directory per call."""

    def __init__(self, work_dir):
        self.work_dir = work_dir
        self.count = 0

    def render(self, samples, passes=("Image",), region=None, transparent=False, data=False):
        """passes: names of render-layer outputs ("Image", "Alpha", "Position",
        "IndexOB"). `region` = (left, top, right, bottom) in pixels renders only
        that part. `data` renders one sharp sample per pixel centre, for
        positions and indices. Returns {pass: array (h, w, 4)}; "Image" comes
        colour-managed as 8-bit values scaled to 0..1, the others raw."""
        scene = bpy.context.scene
        scene.cycles.samples = 1 if data else samples
        scene.cycles.use_adaptive_sampling = False
        scene.cycles.filter_width = 0.01 if data else 1.5
        scene.render.film_transparent = transparent
        width, height = scene.render.resolution_x, scene.render.resolution_y
        scene.render.use_border = region is not None
        scene.render.use_crop_to_border = False
        if region:
            left, top, right, bottom = region
            scene.render.border_min_x = left / width
            scene.render.border_max_x = right / width
            scene.render.border_min_y = 1 - bottom / height
            scene.render.border_max_y = 1 - top / height

        self.count += 1
        out = os.path.join(self.work_dir, "render%03d" % self.count)
        scene.use_nodes = True
        tree = scene.node_tree
        for node in list(tree.nodes):
            tree.nodes.remove(node)
        layers = tree.nodes.new("CompositorNodeRLayers")
        files = {}
        for name in passes:
            node = tree.nodes.new("CompositorNodeOutputFile")
            node.base_path = os.path.join(out, name)
            if name == "Image":
                node.format.file_format = "PNG"
                node.format.color_mode = "RGBA"
                node.format.color_depth = "8"
            else:
                node.format.file_format = "OPEN_EXR"
                node.format.color_depth = "32"
                node.format.exr_codec = "ZIP"
            tree.links.new(layers.outputs[name], node.inputs[0])
            files[name] = node.base_path
        scene.frame_set(1)
        bpy.ops.render.render(write_still=False)

        result = {}
        for name, directory in files.items():
            file = os.path.join(directory, sorted(os.listdir(directory))[0])
            result[name] = read_image(file)
        return result


def planar_depth_cm(cam, positions, alpha):
    """View depth along the look vector of every pixel, in centimetres, from
    the world positions of a data render; NaN where nothing was hit."""
    bpy.context.view_layer.update()
    look = -cam.matrix_world.to_3x3().normalized().col[2]
    origin = cam.matrix_world.translation
    depth = ((positions[..., 0] - origin.x) * look.x + (positions[..., 1] - origin.y) * look.y +
             (positions[..., 2] - origin.z) * look.z) * CM_PER_M
    return np.where(alpha > 0.5, depth, np.nan)


def depth_words(depth_cm, front_cm, back_cm):
    """The 16-bit depth of the pictures: 0 at the front plane, 65535 at the
    back plane and beyond (and where nothing was hit)."""
    v = (depth_cm - front_cm) / (back_cm - front_cm)
    v = np.where(np.isnan(v), 1.0, np.clip(v, 0.0, 1.0))
    return np.round(v * 65535).astype(np.uint16)


def to_bytes(image):
    return np.round(np.clip(image, 0, 1) * 255).astype(np.uint8)
