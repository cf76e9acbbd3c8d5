"""Builds the demo's keeper with Blender and writes him as game data.

    blender -b --factory-startup -P tools/characters/make_keeper.py -- [options]

The keeper is a lighthouse keeper in a navy coat and cap, about 1.8 m tall,
standing on the ground at the origin and facing -y. Everything is made here:
the mesh (about 5000 vertices, skinned), the skeleton, the clips and the
texture. The output, in game/characters/keeper/:

- keeper.glb: mesh, skeleton and clips (glTF 2.0, binary);
- keeper.dds: the texture, converted by the sprite tool (build/bin/sprite)
  from the picture that is also embedded in keeper.glb.

The skeleton follows the engine's naming: the top joint "Bip01" carries the
root motion (its ground-plane travel moves the character, the engine takes it
out of the pose), then pelvis, spine, neck, head, eyes, arms and legs down to
"Bip01 L Toe0" and "Bip01 R Toe0", the bones the walker knows the feet by.
At rest the eye bones' local z and the spine's local y point forward, as the
view-direction controller expects of its eye bone and direction bone.

Clips (cycles with the feet planted: a standing foot keeps its place on the
ground while the root travels):
- forward, backward, left, right: the walk gaits (left and right step
  sideways), jog: the run;
- idle: standing and breathing; pick_up: bending down to the ground and up;
- eyes_up_left, eyes_up_right, eyes_down_left, eyes_down_right and
  head_up_left ... head_down_right: the poses the view-direction controller
  blends, in its order (its first node looks up and left, the last down and
  right).

Extras read by the engine: the material's "Shader Name" (its texture is the
.dds of the embedded picture's name, beside the model), "TrackMaskHead" on
the neck and "TrackMaskEyes" on the eye bones (the parts the head and eye
poses apply to).

Options:
    --sprite-tool PATH   the sprite tool (default build/bin/sprite)
    --output DIR         where to write (default game/characters/keeper)
"""

import argparse
import math
import os
import subprocess
import sys

import bpy
import numpy as np
from mathutils import Matrix, Quaternion, Vector

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

NAME = "keeper"
FPS = 24
TEXTURE_SIZE = 256
CELL = 64  # the texture is a 4 x 4 grid of 64-pixel cells, one per cloth
FORWARD = Vector((0.0, -1.0, 0.0))
UP = Vector((0.0, 0.0, 1.0))
LEFT = Vector((1.0, 0.0, 0.0))
ANKLE_HEIGHT = 0.08


def arguments():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    parser = argparse.ArgumentParser(prog="make_keeper.py")
    parser.add_argument("--sprite-tool", default=os.path.join(ROOT, "build", "bin", "sprite"))
    parser.add_argument("--output", default=os.path.join(ROOT, "game", "characters", NAME))
    return parser.parse_args(argv)


# ----------------------------------------------------------------------------
# The skeleton: (name, parent, head, tail, roll axis). The roll axis, where
# given, is where the bone's local z points.

def mirrored(x, sign):
    return x * sign


def bone_table():
    bones = [
        ("Bip01", None, (0, 0, 0.97), (0, 0, 1.05), None),
        ("Bip01 Pelvis", "Bip01", (0, 0, 0.97), (0, 0, 1.03), None),
        # Local z to the character's right makes local y point forward: the
        # body's direction for the view-direction controller.
        ("Bip01 Spine", "Bip01 Pelvis", (0, 0, 1.03), (0, 0, 1.42), (-1, 0, 0)),
        ("Bip01 Neck", "Bip01 Spine", (0, 0, 1.44), (0, 0, 1.54), None),
        ("Bip01 Head", "Bip01 Neck", (0, 0, 1.54), (0, 0, 1.80), None),
    ]
    for side, sign in (("L", 1.0), ("R", -1.0)):
        x = lambda v: mirrored(v, sign)  # noqa: E731
        bones += [
            # The eyes look along their bone, so their local z needs no roll.
            ("Bip01 %s Eye" % side, "Bip01 Head", (x(0.034), -0.086, 1.66), (x(0.034), -0.136, 1.66), None),
            ("Bip01 %s Clavicle" % side, "Bip01 Spine", (x(0.02), 0, 1.41), (x(0.17), 0, 1.41), None),
            ("Bip01 %s UpperArm" % side, "Bip01 %s Clavicle" % side, (x(0.19), 0, 1.40), (x(0.24), 0.0, 1.12),
             None),
            ("Bip01 %s Forearm" % side, "Bip01 %s UpperArm" % side, (x(0.24), 0.0, 1.12), (x(0.28), -0.03, 0.87),
             None),
            ("Bip01 %s Hand" % side, "Bip01 %s Forearm" % side, (x(0.28), -0.03, 0.87), (x(0.29), -0.04, 0.77),
             None),
            ("Bip01 %s Thigh" % side, "Bip01 Pelvis", (x(0.10), 0, 0.97), (x(0.10), -0.01, 0.525), None),
            ("Bip01 %s Calf" % side, "Bip01 %s Thigh" % side, (x(0.10), -0.01, 0.525), (x(0.10), 0, ANKLE_HEIGHT),
             None),
            ("Bip01 %s Foot" % side, "Bip01 %s Calf" % side, (x(0.10), 0, ANKLE_HEIGHT), (x(0.10), -0.12, 0.03),
             None),
            ("Bip01 %s Toe0" % side, "Bip01 %s Foot" % side, (x(0.10), -0.12, 0.03), (x(0.10), -0.19, 0.03), None),
        ]
    return bones


def make_armature():
    data = bpy.data.armatures.new(NAME + "_skeleton")
    armature = bpy.data.objects.new(NAME, data)
    bpy.context.scene.collection.objects.link(armature)
    bpy.context.view_layer.objects.active = armature
    bpy.ops.object.mode_set(mode="EDIT")
    for name, parent, head, tail, roll_axis in bone_table():
        bone = data.edit_bones.new(name)
        bone.head = head
        bone.tail = tail
        if roll_axis:
            bone.align_roll(Vector(roll_axis))
        if parent:
            bone.parent = data.edit_bones[parent]
            bone.use_connect = False
    bpy.ops.object.mode_set(mode="OBJECT")
    data.bones["Bip01 Neck"]["TrackMaskHead"] = 1.0
    for side in ("L", "R"):
        data.bones["Bip01 %s Eye" % side]["TrackMaskEyes"] = 1.0
    return armature


# ----------------------------------------------------------------------------
# The mesh, built part by part. Each part has a cell of the texture and says
# how its vertices follow the bones.

class Mesh_builder:
    def __init__(self):
        self.vertices = []
        self.faces = []
        self.uvs = []  # per face: one (u, v) per corner
        self.weights = []  # per vertex: {bone: weight}

    def add(self, points, faces, uvs, weigh):
        first = len(self.vertices)
        self.vertices += [tuple(p) for p in points]
        self.faces += [tuple(first + i for i in face) for face in faces]
        self.uvs += uvs
        self.weights += [weigh(Vector(p)) for p in points]


def cell_uv(cell, u, v, margin=4.0):
    """(u, v) in 0..1 inside texture cell `cell`, as glTF/picture coordinates
    (v down) mapped to Blender's (v up)."""
    column, row = cell % 4, cell // 4
    x = (column * CELL + margin + u * (CELL - 2 * margin)) / TEXTURE_SIZE
    y = (row * CELL + margin + v * (CELL - 2 * margin)) / TEXTURE_SIZE
    return (x, 1.0 - y)


def frame_for(axis):
    """Two unit vectors across `axis`: the first to the character's side,
    the second towards its front (or up, for a bone along the front)."""
    axis = axis.normalized()
    reference = FORWARD if abs(axis.dot(FORWARD)) < 0.9 else UP
    side = reference.cross(axis).normalized()
    return side, axis.cross(side).normalized()


def tube(builder, rings, segments, cell, weigh, cap_start=False, cap_end=False):
    """A closed tube through `rings` = [(centre, radius across, radius
    front-back)]. The texture seam runs along the back."""
    centres = [Vector(r[0]) for r in rings]
    points, faces, uvs = [], [], []
    for i, (centre, radius_side, radius_front) in enumerate(rings):
        centre = Vector(centre)
        ahead = centres[min(i + 1, len(rings) - 1)] - centres[max(i - 1, 0)]
        side, front = frame_for(ahead)
        for j in range(segments):
            # Angle 0 at the back, so that the seam is there.
            angle = 2 * math.pi * j / segments
            points.append(centre - front * radius_front * math.cos(angle) + side * radius_side * math.sin(angle))
    for i in range(len(rings) - 1):
        for j in range(segments):
            a, b = i * segments + j, i * segments + (j + 1) % segments
            faces.append((a, b, b + segments, a + segments))
            u0, u1 = j / segments, (j + 1) / segments
            v0, v1 = i / (len(rings) - 1), (i + 1) / (len(rings) - 1)
            uvs.append([cell_uv(cell, u0, v0), cell_uv(cell, u1, v0), cell_uv(cell, u1, v1), cell_uv(cell, u0, v1)])
    for capped, ring in ((cap_start, 0), (cap_end, len(rings) - 1)):
        if not capped:
            continue
        centre_index = len(points)
        points.append(centres[ring])
        for j in range(segments):
            a, b = ring * segments + j, ring * segments + (j + 1) % segments
            faces.append((a, b, centre_index) if ring else (b, a, centre_index))
            v = 0.0 if ring == 0 else 1.0
            uvs.append([cell_uv(cell, 0.5, v)] * 3)
    builder.add(points, faces, uvs, weigh)


def ellipsoid(builder, centre, radii, rings, segments, cell, weigh, axis=UP):
    """An ellipsoid around `axis` (radii: side, front, along the axis).
    Texture v runs from the pole ahead on the axis (0) to the other one (1),
    so a band at the top of the cell lies around that pole (an eye's iris)."""
    centre = Vector(centre)
    axis = Vector(axis).normalized()
    side, front = frame_for(axis)
    points, faces, uvs = [], [], []
    params = []
    for i in range(1, rings):
        polar = math.pi * i / rings
        for j in range(segments):
            azimuth = 2 * math.pi * j / segments
            along = math.cos(polar)
            across = math.sin(polar)
            p = (centre + axis * radii[2] * along - front * radii[1] * across * math.cos(azimuth)
                 + side * radii[0] * across * math.sin(azimuth))
            points.append(p)
            params.append((j / segments, i / rings))
    top, bottom = len(points), len(points) + 1
    points += [centre + axis * radii[2], centre - axis * radii[2]]

    uv = lambda u, v: cell_uv(cell, u, v)  # noqa: E731

    for i in range(rings - 2):
        for j in range(segments):
            a, b = i * segments + j, i * segments + (j + 1) % segments
            faces.append((a, a + segments, b + segments, b))
            u0, u1 = j / segments, (j + 1) / segments
            v0, v1 = (i + 1) / rings, (i + 2) / rings
            uvs.append([uv(u0, v0), uv(u0, v1), uv(u1, v1), uv(u1, v0)])
    last = (rings - 2) * segments
    for j in range(segments):
        a, b = j, (j + 1) % segments
        faces.append((top, a, b))
        uvs.append([uv(0.5, 0.0), uv(j / segments, 1 / rings), uv((j + 1) / segments, 1 / rings)])
        a, b = last + j, last + (j + 1) % segments
        faces.append((bottom, b, a))
        uvs.append([uv(0.5, 1.0), uv((j + 1) / segments, 1 - 1 / rings), uv(j / segments, 1 - 1 / rings)])
    builder.add(points, faces, uvs, weigh)


def segment_distance(p, a, b):
    ab = b - a
    t = max(0.0, min(1.0, (p - a).dot(ab) / max(ab.length_squared, 1e-9)))
    return (a + ab * t - p).length


def blended(bones, heads_tails, falloff=4.0):
    """Weights by distance to the bone segments: the two nearest bones,
    smoothly shared near a joint."""
    def weigh(p):
        scores = []
        for name in bones:
            head, tail = heads_tails[name]
            d = segment_distance(p, head, tail)
            scores.append((1.0 / (d + 0.015) ** falloff, name))
        scores.sort(reverse=True)
        top = scores[:2]
        total = sum(s for s, _ in top)
        return {name: s / total for s, name in top if s / total > 0.02}
    return weigh


def rigid(bone):
    return lambda p: {bone: 1.0}


# Texture cells.
COAT, TROUSERS, BOOTS, SKIN, BEARD, CAP, EYE, BRASS, SLEEVE = range(9)


def build_mesh(armature):
    ht = {b.name: (Vector(b.head_local), Vector(b.tail_local)) for b in armature.data.bones}
    m = Mesh_builder()

    # Coat: hips to shoulders, a little wider at the hem.
    coat_rings = []
    for i in range(26):
        z = 0.80 + 0.67 * i / 25
        t = i / 25
        side = 0.20 - 0.02 * math.sin(math.pi * min(t / 0.45, 1.0)) + 0.01 * t
        front = 0.14 - 0.015 * math.sin(math.pi * min(t / 0.45, 1.0)) + 0.01 * t
        if t > 0.86:  # rounded shoulders into the collar
            k = (t - 0.86) / 0.14
            side *= 1.0 - 0.55 * k * k
            front *= 1.0 - 0.35 * k * k
        coat_rings.append(((0, 0.005, z), side, front))
    tube(m, coat_rings, 32, COAT,
         blended(["Bip01 Pelvis", "Bip01 Spine", "Bip01 L Thigh", "Bip01 R Thigh", "Bip01 L Clavicle",
                  "Bip01 R Clavicle"], ht), cap_start=True, cap_end=True)
    # Buttons down the front.
    for k in range(5):
        z = 0.92 + 0.11 * k
        ellipsoid(m, (0, -0.152 + 0.006 * k * 0, z), (0.012, 0.006, 0.012), 6, 8, BRASS, rigid("Bip01 Spine"),
                  axis=FORWARD)
    # Neck and collar.
    tube(m, [((0, 0, 1.42), 0.07, 0.07), ((0, 0, 1.50), 0.062, 0.062), ((0, 0, 1.58), 0.058, 0.058)], 16, SKIN,
         blended(["Bip01 Spine", "Bip01 Neck", "Bip01 Head"], ht))
    # Head, beard, nose, cap.
    ellipsoid(m, (0, -0.005, 1.665), (0.09, 0.10, 0.12), 22, 30, SKIN, rigid("Bip01 Head"))
    beard = [((0, -0.02, 1.56 + 0.012 * i), 0.083 + 0.004 * math.sin(math.pi * i / 6),
              0.085 + 0.01 * math.sin(math.pi * i / 6)) for i in range(7)]
    tube(m, beard, 24, BEARD, rigid("Bip01 Head"), cap_start=True)
    ellipsoid(m, (0, -0.102, 1.640), (0.016, 0.022, 0.026), 8, 10, SKIN, rigid("Bip01 Head"), axis=FORWARD)
    cap = [((0, 0, 1.72), 0.097, 0.107), ((0, 0, 1.77), 0.100, 0.110), ((0, 0, 1.80), 0.092, 0.100),
           ((0, 0, 1.815), 0.05, 0.055)]
    tube(m, cap, 32, CAP, rigid("Bip01 Head"), cap_end=True)
    brim = [((0, -0.045, 1.722), 0.09, 0.09), ((0, -0.07, 1.712), 0.085, 0.095)]
    tube(m, brim, 24, CAP, rigid("Bip01 Head"), cap_start=True, cap_end=True)

    for side, sign in (("L", 1.0), ("R", -1.0)):
        def bones(*names):
            return ["Bip01 %s %s" % (side, n) for n in names]

        # Eyes: the iris on the front pole.
        head, tail = ht["Bip01 %s Eye" % side]
        ellipsoid(m, head, (0.016, 0.016, 0.016), 10, 14, EYE, rigid("Bip01 %s Eye" % side), axis=tail - head)
        # Sleeves: shoulder to wrist.
        shoulder, elbow = ht["Bip01 %s UpperArm" % side]
        _, wrist = ht["Bip01 %s Forearm" % side]
        sleeve = []
        for i in range(24):
            t = i / 23
            p = shoulder.lerp(elbow, t / 0.52) if t < 0.52 else elbow.lerp(wrist, (t - 0.52) / 0.48)
            radius = 0.062 - 0.018 * t
            if i == 0:
                p = p + Vector((-0.02 * sign, 0, 0.03))
            sleeve.append((p, radius, radius))
        tube(m, sleeve, 16, SLEEVE,
             blended(bones("Clavicle", "UpperArm", "Forearm", "Hand") + ["Bip01 Spine"], ht), cap_start=True)
        # Hands.
        hand_head, hand_tail = ht["Bip01 %s Hand" % side]
        ellipsoid(m, hand_head.lerp(hand_tail, 0.45), (0.035, 0.045, 0.06), 10, 12, SKIN,
                  rigid("Bip01 %s Hand" % side), axis=hand_tail - hand_head)
        # Trousers: hip to ankle.
        hip, knee = ht["Bip01 %s Thigh" % side]
        _, ankle = ht["Bip01 %s Calf" % side]
        leg = []
        for i in range(30):
            t = i / 29
            p = hip.lerp(knee, t / 0.5) if t < 0.5 else knee.lerp(ankle, (t - 0.5) / 0.5)
            radius = 0.085 - 0.035 * t
            if i == 0:
                p = p + Vector((-0.01 * sign, 0, 0.05))
            leg.append((p + Vector((0, 0, 0.012 if i == 29 else 0)), radius, radius))
        tube(m, leg, 20, TROUSERS, blended(bones("Thigh", "Calf", "Foot") + ["Bip01 Pelvis"], ht), cap_start=True)
        # Boots: heel to toe.
        foot_head, _ = ht["Bip01 %s Foot" % side]
        toe_head, toe_tail = ht["Bip01 %s Toe0" % side]
        boot = []
        for i in range(14):
            t = i / 13
            y = 0.055 - 0.26 * t
            z = 0.055 + 0.05 * math.sin(math.pi * min(t / 0.6, 1.0)) * (1.0 - t) + 0.01
            side_radius = 0.045 + 0.01 * math.sin(math.pi * t)
            height = 0.06 * (1.0 - 0.5 * t) + 0.01
            boot.append(((foot_head.x, y, z), side_radius, height))
        tube(m, boot, 16, BOOTS, blended(bones("Foot", "Toe0"), ht, falloff=6.0), cap_start=True, cap_end=True)
        # Boot shafts up the shin.
        tube(m, [((foot_head.x, 0.0, 0.06), 0.055, 0.06), ((foot_head.x, 0.0, 0.20), 0.05, 0.055)], 16, BOOTS,
             blended(bones("Calf", "Foot"), ht))

    mesh = bpy.data.meshes.new(NAME + "_body")
    mesh.from_pydata(m.vertices, [], m.faces)
    uv_layer = mesh.uv_layers.new(name="UVMap")
    for polygon, corner_uvs in zip(mesh.polygons, m.uvs):
        for loop_index, uv in zip(polygon.loop_indices, corner_uvs):
            uv_layer.data[loop_index].uv = uv
    for polygon in mesh.polygons:
        polygon.use_smooth = True
    mesh.validate()
    body = bpy.data.objects.new(NAME + "_body", mesh)
    bpy.context.scene.collection.objects.link(body)
    body.parent = armature
    modifier = body.modifiers.new("skeleton", "ARMATURE")
    modifier.object = armature
    for bone in armature.data.bones:
        body.vertex_groups.new(name=bone.name)
    for index, weights in enumerate(m.weights):
        for bone, weight in weights.items():
            body.vertex_groups[bone].add([index], weight, "REPLACE")
    return body


# ----------------------------------------------------------------------------
# The texture.

def paint_texture(path):
    rng = np.random.default_rng(7)
    size = TEXTURE_SIZE
    picture = np.zeros((size, size, 3), np.float32)
    colours = {
        COAT: (0.10, 0.14, 0.30), TROUSERS: (0.20, 0.20, 0.22), BOOTS: (0.20, 0.12, 0.07),
        SKIN: (0.85, 0.62, 0.50), BEARD: (0.78, 0.77, 0.74), CAP: (0.07, 0.09, 0.20),
        EYE: (0.95, 0.95, 0.93), BRASS: (0.80, 0.62, 0.22), SLEEVE: (0.10, 0.14, 0.30),
    }
    for cell, colour in colours.items():
        column, row = cell % 4, cell // 4
        block = np.ones((CELL, CELL, 3), np.float32) * np.array(colour, np.float32)
        grain = rng.normal(0.0, 0.025, (CELL, CELL, 1)).astype(np.float32)
        block *= 1.0 + grain * 2.0
        inner = np.linspace(0, 1, CELL)
        if cell == COAT:
            # The placket down the front (the middle of the cell's width).
            placket = np.abs(inner - 0.5) < 0.025
            block[:, placket] *= 0.6
        elif cell == CAP:
            band = (inner > 0.2) & (inner < 0.36)
            block[band, :] = np.array((0.85, 0.85, 0.80), np.float32)
        elif cell == EYE:
            iris = inner < 0.22
            pupil = inner < 0.11
            block[iris, :] = np.array((0.22, 0.30, 0.42), np.float32)
            block[pupil, :] = np.array((0.03, 0.03, 0.03), np.float32)
        picture[row * CELL:(row + 1) * CELL, column * CELL:(column + 1) * CELL] = block
    picture = np.clip(picture, 0.0, 1.0)
    image = bpy.data.images.new(NAME, size, size, alpha=False)
    rgba = np.concatenate([picture, np.ones((size, size, 1), np.float32)], axis=2)
    # Blender's rows run bottom first.
    image.pixels.foreach_set(np.flipud(rgba).ravel())
    image.filepath_raw = path
    image.file_format = "PNG"
    image.save()
    return image


def make_material(image):
    mat = bpy.data.materials.new(NAME)
    mat.use_nodes = True
    nodes, links = mat.node_tree.nodes, mat.node_tree.links
    texture = nodes.new("ShaderNodeTexImage")
    texture.image = image
    texture.interpolation = "Linear"
    links.new(texture.outputs["Color"], nodes["Principled BSDF"].inputs["Base Color"])
    nodes["Principled BSDF"].inputs["Roughness"].default_value = 0.8
    # The engine draws materials that carry a shader name with its character
    # effect and the picture of the material's first map as texture.
    mat["Shader Name"] = "standard"
    mat.use_backface_culling = True
    return mat


# ----------------------------------------------------------------------------
# Poses. A pose gives each bone its head position and its rotation relative
# to its rest orientation, both in armature space; the clips key what that
# makes of each bone's local transform.

class Skeleton_pose:
    def __init__(self, armature):
        self.bones = armature.data.bones
        self.rest = {b.name: b.matrix_local.copy() for b in self.bones}
        self.matrices = {}

    def length(self, name):
        return self.bones[name].length

    def rest_head(self, name):
        return self.rest[name].to_translation()

    def rest_direction(self, name):
        return (self.rest[name].to_3x3() @ Vector((0, 1, 0))).normalized()

    def head_from_parent(self, name):
        """Where the bone's head goes when it follows its parent's pose."""
        parent = self.bones[name].parent.name
        offset = self.rest[parent].inverted() @ self.rest_head(name)
        return self.matrices[parent] @ offset

    def place(self, name, rotation, head=None):
        if head is None:
            head = self.head_from_parent(name)
        rest_rotation = self.rest[name].to_3x3()
        self.matrices[name] = Matrix.Translation(head) @ (rotation.to_matrix() @ rest_rotation).to_4x4()

    def rotation_of(self, name):
        """The bone's rotation relative to rest, as placed."""
        return (self.matrices[name].to_3x3() @ self.rest[name].to_3x3().inverted()).to_quaternion()

    def key(self, armature, frame):
        """Keys every bone's local transform at `frame`."""
        for bone in self.bones:
            name = bone.name
            pose_matrix = self.matrices[name]
            if bone.parent:
                parent = bone.parent.name
                relative_rest = self.rest[parent].inverted() @ self.rest[name]
                basis = relative_rest.inverted() @ self.matrices[parent].inverted() @ pose_matrix
            else:
                basis = self.rest[name].inverted() @ pose_matrix
            location, rotation, _ = basis.decompose()
            pose_bone = armature.pose.bones[name]
            pose_bone.rotation_mode = "QUATERNION"
            pose_bone.location = location
            pose_bone.rotation_quaternion = rotation
            pose_bone.keyframe_insert("location", frame=frame, group=name)
            pose_bone.keyframe_insert("rotation_quaternion", frame=frame, group=name)


def axis_rotation(axis, degrees):
    return Quaternion(Vector(axis), math.radians(degrees))


def frame_rotation(from_direction, from_pole, to_direction, to_pole):
    """The rotation that turns the frame (direction, pole) into the other."""
    def basis(direction, pole):
        d = direction.normalized()
        p = (pole - d * pole.dot(d)).normalized()
        return Matrix((d, p, d.cross(p))).transposed()
    return (basis(to_direction, to_pole) @ basis(from_direction, from_pole).transposed()).to_quaternion()


def solve_leg(pose, side, ankle_target, pelvis_rotation, foot_rotation):
    """Places thigh, calf, foot and toe so that the ankle reaches the target
    (as near as the leg's length allows), the knee bending forward."""
    thigh, calf = "Bip01 %s Thigh" % side, "Bip01 %s Calf" % side
    hip = pose.head_from_parent(thigh)
    upper, lower = pose.length(thigh), pose.length(calf)
    reach = ankle_target - hip
    distance = min(max(reach.length, abs(upper - lower) + 1e-3), upper + lower - 1e-4)
    along = reach.normalized()
    knee_forward = pelvis_rotation @ FORWARD
    pole = (knee_forward - along * knee_forward.dot(along)).normalized()
    a = (upper * upper - lower * lower + distance * distance) / (2 * distance)
    h = math.sqrt(max(upper * upper - a * a, 0.0))
    knee = hip + along * a + pole * h
    ankle = hip + along * distance
    rest_pole = FORWARD
    pose.place(thigh, frame_rotation(pose.rest_direction(thigh), rest_pole, knee - hip, knee_forward), hip)
    pose.place(calf, frame_rotation(pose.rest_direction(calf), rest_pole, ankle - knee, knee_forward), knee)
    pose.place("Bip01 %s Foot" % side, foot_rotation, ankle)
    pose.place("Bip01 %s Toe0" % side, foot_rotation)


def place_upper_body(pose, pelvis, spine_bend, neck_turn, head_turn, arm_swing, forearm_bend, reach=None):
    """Spine, neck, head, eyes and arms over a placed pelvis. Rotations are
    in armature axes; arm swing in degrees about the side axis (positive
    forward), per side."""
    spine = spine_bend @ pelvis
    pose.place("Bip01 Spine", spine)
    pose.place("Bip01 Neck", neck_turn @ spine)
    pose.place("Bip01 Head", head_turn @ neck_turn @ spine)
    for side in ("L", "R"):
        head = pose.rotation_of("Bip01 Head")
        pose.place("Bip01 %s Eye" % side, head)
        pose.place("Bip01 %s Clavicle" % side, spine)
        sign = 1.0 if side == "L" else -1.0
        swing = axis_rotation(LEFT, -arm_swing[side]) @ axis_rotation(FORWARD, 4.0 * sign)
        upper = swing @ spine
        if reach and side in reach:
            upper = reach[side] @ spine
        pose.place("Bip01 %s UpperArm" % side, upper)
        forearm = axis_rotation(LEFT, -forearm_bend[side]) @ upper
        pose.place("Bip01 %s Forearm" % side, forearm)
        pose.place("Bip01 %s Hand" % side, forearm)


def smooth(t):
    return t * t * (3 - 2 * t)


class Gait:
    """A cyclic stepping gait: the root travels `direction` at `speed` m/s;
    each foot stands for `duty` of the `period`, the right foot half a period
    after the left."""

    def __init__(self, direction, speed, period, duty, lift, hip_height, bob, arm_swing, lean, stance_width=0.10):
        self.direction = Vector(direction)
        self.speed = speed
        self.period = period
        self.duty = duty
        self.lift = lift
        self.hip_height = hip_height
        self.bob = bob
        self.arm_swing = arm_swing
        self.lean = lean
        self.stance_width = stance_width

    def pose(self, pose, t):
        phase = t / self.period
        travel = self.direction * self.speed * t
        bob = -self.bob * math.cos(4 * math.pi * phase)
        root_head = Vector((0, 0, self.hip_height + bob)) + travel
        sway = math.sin(2 * math.pi * phase)
        twist = axis_rotation(UP, 5.0 * sway * self.arm_swing / 25.0)
        roll = axis_rotation(FORWARD, 2.5 * sway)
        pose.place("Bip01", Quaternion(), root_head)
        pelvis = twist @ roll
        pose.place("Bip01 Pelvis", pelvis)
        for side, offset in (("L", 0.0), ("R", 0.5)):
            sign = 1.0 if side == "L" else -1.0
            local_phase = (phase - offset) % 1.0
            stride = self.speed * self.period
            half = self.duty * stride / 2
            if local_phase < self.duty:
                # The root travelled duty * stride while the foot stood:
                # it stays where it was put down.
                relative = half - stride * local_phase
                lift = 0.0
                pitch = 0.0
            else:
                s = (local_phase - self.duty) / (1.0 - self.duty)
                relative = -half + 2 * half * smooth(s)
                lift = self.lift * math.sin(math.pi * s)
                pitch = 18.0 * math.sin(math.pi * s) * (1 if s < 0.5 else -0.6)
            base = Vector((sign * self.stance_width, 0, ANKLE_HEIGHT))
            ankle = base + travel + self.direction * relative + Vector((0, 0, lift))
            solve_leg(pose, side, ankle, pelvis, axis_rotation(LEFT, pitch))
        upper_twist = axis_rotation(UP, -8.0 * sway * self.arm_swing / 25.0)
        spine_bend = axis_rotation(LEFT, self.lean) @ upper_twist @ roll.inverted()
        steady = (upper_twist @ twist).inverted()
        swing = {"L": -self.arm_swing * sway, "R": self.arm_swing * sway}
        bend = {"L": 15.0 + 10.0 * max(0.0, -sway), "R": 15.0 + 10.0 * max(0.0, sway)}
        if self.arm_swing > 30:
            bend = {"L": 75.0, "R": 75.0}
        place_upper_body(pose, pelvis, spine_bend, steady @ axis_rotation(LEFT, -self.lean * 0.6), Quaternion(),
                         swing, bend)


def stand(pose, hip_drop=0.0, shift=0.0, spine_bend=None, reach=None, forearm=12.0, neck=None):
    # The root stays where it is on the ground (its travel would move the
    # character); a shift of weight moves the pelvis.
    pose.place("Bip01", Quaternion(), Vector((0, 0, 0.97 - hip_drop)))
    pose.place("Bip01 Pelvis", Quaternion(), Vector((shift, 0, 0.97 - hip_drop)))
    for side in ("L", "R"):
        sign = 1.0 if side == "L" else -1.0
        solve_leg(pose, side, Vector((sign * 0.11, 0, ANKLE_HEIGHT)), Quaternion(), Quaternion())
    place_upper_body(pose, Quaternion(), spine_bend or Quaternion(), neck or Quaternion(), Quaternion(),
                     {"L": 0.0, "R": 0.0}, {"L": forearm, "R": forearm}, reach)


# ----------------------------------------------------------------------------
# Clips.

GAITS = {
    "forward": Gait(FORWARD, 1.1, 1.0, 0.6, 0.09, 0.93, 0.015, 22.0, 3.0),
    "backward": Gait(-FORWARD, 0.7, 1.0, 0.6, 0.07, 0.93, 0.012, 8.0, -2.0),
    "left": Gait(LEFT, 0.35, 1.0, 0.6, 0.07, 0.94, 0.008, 4.0, 0.0, stance_width=0.15),
    "right": Gait(-LEFT, 0.35, 1.0, 0.6, 0.07, 0.94, 0.008, 4.0, 0.0, stance_width=0.15),
    "jog": Gait(FORWARD, 2.2, 0.75, 0.38, 0.14, 0.89, 0.025, 40.0, 9.0),
}

# The view-direction controller's order: up-left, up-right, down-left,
# down-right (left is towards the character's +x side, his left).
LOOKS = (("up_left", 1, 1), ("up_right", 1, -1), ("down_left", -1, 1), ("down_right", -1, -1))


def new_action(armature, name):
    action = bpy.data.actions.new(name)
    armature.animation_data.action = action
    return action


def finish_action(armature, action):
    for curve in action.fcurves:
        for point in curve.keyframe_points:
            point.interpolation = "LINEAR"
    track = armature.animation_data.nla_tracks.new()
    track.name = action.name
    track.strips.new(action.name, int(action.frame_range[0]), action)
    armature.animation_data.action = None


def bake(armature, name, length, pose_at):
    """A clip of `length` seconds keyed every frame from pose_at(pose, t)."""
    action = new_action(armature, name)
    frames = max(1, round(length * FPS))
    pose = Skeleton_pose(armature)
    for frame in range(frames + 1):
        pose_at(pose, frame / FPS)
        pose.key(armature, frame)
    finish_action(armature, action)


def make_clips(armature):
    armature.animation_data_create()
    for name, gait in GAITS.items():
        bake(armature, name, gait.period, gait.pose)

    def idle(pose, t):
        breath = math.sin(2 * math.pi * t / 4.0)
        stand(pose, hip_drop=0.01 + 0.004 * breath, shift=0.01 * math.sin(2 * math.pi * t / 4.0 + 1.0),
              spine_bend=axis_rotation(LEFT, -1.5 * breath))
    bake(armature, "idle", 4.0, idle)

    def pick_up(pose, t):
        # Down over the first half, holding briefly, up again.
        k = smooth(min(1.0, t / 0.8)) if t < 1.1 else smooth(max(0.0, 1.0 - (t - 1.1) / 0.9))
        reach = {"R": axis_rotation(LEFT, -70.0 * k) @ axis_rotation(FORWARD, -6.0)}
        stand(pose, hip_drop=0.32 * k, spine_bend=axis_rotation(LEFT, 48.0 * k), reach=reach,
              forearm=12.0 + 10.0 * k, neck=axis_rotation(LEFT, -15.0 * k))
    bake(armature, "pick_up", 2.0, pick_up)

    for part, yaw, pitch in (("eyes", 25.0, 18.0), ("head", 45.0, 22.0)):
        for name, up, left in LOOKS:
            turn = axis_rotation(UP, yaw * left) @ axis_rotation(LEFT, -pitch * up)

            def look(pose, t, part=part, turn=turn):
                stand(pose)
                if part == "head":
                    half = Quaternion().slerp(turn, 0.4)
                    spine = pose.rotation_of("Bip01 Spine")
                    pose.place("Bip01 Neck", half @ spine)
                    pose.place("Bip01 Head", turn @ spine)
                    for side in ("L", "R"):
                        pose.place("Bip01 %s Eye" % side, turn @ spine)
                else:
                    head = pose.rotation_of("Bip01 Head")
                    for side in ("L", "R"):
                        pose.place("Bip01 %s Eye" % side, turn @ head)
            bake(armature, "%s_%s" % (part, name), 1.0, look)


# ----------------------------------------------------------------------------

def main():
    args = arguments()
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    scene.render.fps = FPS
    os.makedirs(args.output, exist_ok=True)
    armature = make_armature()
    body = build_mesh(armature)
    picture = os.path.join(args.output, NAME + ".png")
    image = paint_texture(picture)
    body.data.materials.append(make_material(image))
    make_clips(armature)

    glb = os.path.join(args.output, NAME + ".glb")
    bpy.ops.export_scene.gltf(
        filepath=glb, export_format="GLB", export_extras=True, export_yup=True, export_apply=False,
        export_animations=True, export_frame_range=False, export_force_sampling=True, export_nla_strips=True,
        export_def_bones=False, export_optimize_animation_size=True, export_skins=True,
        export_all_influences=False, export_morph=False, export_colors=False, export_cameras=False,
        export_lights=False, export_image_format="AUTO")
    print("make_keeper: %s (%d bytes), %d vertices in Blender" % (glb, os.path.getsize(glb),
                                                                 len(body.data.vertices)))
    # The engine's texture: the same picture as DXT1.
    output_name = os.path.join(args.output, NAME)
    subprocess.run([args.sprite_tool, "background", output_name, picture], check=True)
    os.remove(output_name + ".sprite")
    os.remove(picture)
    print("make_keeper: %s.dds" % output_name)


main()
