"""The demo's closing film, rendered by Blender (run inside it, headless):

    blender --background --factory-startup --python closing_film.py -- OUT_DIR [FRAMES]

Night over the sea after the storm: the lighthouse on its cliff lights its
lamp and the beam begins to sweep. Frames OUT_DIR/frame_0001.png ... at
640 x 480, 10 a second.

The engine's video sprite stretches the 640 x 480 picture over a square
(2048 x 2048 scenery pixels, of which a 4:3 screen shows the top three
quarters), so the frames are rendered with pixels 3 wide and 4 high, and
what matters lies in the upper three quarters of the frame.
"""

import math
import sys

import bpy

FPS = 10


def material(name, colour, roughness=0.5, emission=None, strength=0.0):
    mat = bpy.data.materials.new(name)
    mat.use_nodes = True
    principled = mat.node_tree.nodes["Principled BSDF"]
    principled.inputs["Base Color"].default_value = (*colour, 1.0)
    principled.inputs["Roughness"].default_value = roughness
    if emission:
        principled.inputs["Emission"].default_value = (*emission, 1.0)
        principled.inputs["Emission Strength"].default_value = strength
    return mat


def glow(name, colour, strength, opacity):
    """A see-through glowing material: the lamp's beam."""
    mat = bpy.data.materials.new(name)
    mat.use_nodes = True
    nodes, links = mat.node_tree.nodes, mat.node_tree.links
    nodes.clear()
    output = nodes.new("ShaderNodeOutputMaterial")
    mix = nodes.new("ShaderNodeMixShader")
    clear = nodes.new("ShaderNodeBsdfTransparent")
    light = nodes.new("ShaderNodeEmission")
    light.inputs["Color"].default_value = (*colour, 1.0)
    light.inputs["Strength"].default_value = strength
    mix.inputs["Fac"].default_value = opacity
    links.new(clear.outputs[0], mix.inputs[1])
    links.new(light.outputs[0], mix.inputs[2])
    links.new(mix.outputs[0], output.inputs["Surface"])
    mat.blend_method = "BLEND"
    return mat


def add(obj, mat):
    obj.data.materials.append(mat)
    return obj


def build(frames):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    scene.render.engine = "CYCLES"
    scene.cycles.device = "CPU"
    scene.cycles.samples = 12
    scene.cycles.use_denoising = False
    scene.cycles.max_bounces = 4
    scene.render.resolution_x, scene.render.resolution_y = 640, 480
    scene.render.resolution_percentage = 100
    scene.render.pixel_aspect_x, scene.render.pixel_aspect_y = 3, 4
    scene.render.fps = FPS
    scene.frame_start, scene.frame_end = 1, frames
    scene.render.image_settings.file_format = "PNG"
    scene.render.image_settings.color_mode = "RGB"

    world = bpy.data.worlds.new("night")
    world.use_nodes = True
    background = world.node_tree.nodes["Background"]
    background.inputs["Color"].default_value = (0.006, 0.012, 0.035, 1.0)
    background.inputs["Strength"].default_value = 1.0
    scene.world = world

    bpy.ops.mesh.primitive_plane_add(size=400, location=(0, 150, 0))
    sea = add(bpy.context.object, material("sea", (0.004, 0.012, 0.025), roughness=0.12))
    subdivision = sea.modifiers.new("detail", "SUBSURF")
    subdivision.subdivision_type = "SIMPLE"
    subdivision.levels = subdivision.render_levels = 6
    swell = sea.modifiers.new("swell", "DISPLACE")
    swell.texture = bpy.data.textures.new("swell", "CLOUDS")
    swell.texture.noise_scale = 1.5
    swell.strength = 0.25

    rock = material("rock", (0.035, 0.04, 0.035), roughness=0.9)
    bpy.ops.mesh.primitive_cube_add(location=(14, 34, 1.5), scale=(10, 8, 3.5))
    add(bpy.context.object, rock)
    bpy.ops.mesh.primitive_cube_add(location=(6, 31, 0.5), scale=(4, 5, 1.8), rotation=(0, 0.3, 0.5))
    add(bpy.context.object, rock)

    white = material("tower", (0.7, 0.68, 0.62), roughness=0.6)
    bpy.ops.mesh.primitive_cylinder_add(radius=0.9, depth=9, location=(11, 33, 9.5))
    add(bpy.context.object, white)
    bpy.ops.mesh.primitive_cylinder_add(radius=1.2, depth=0.3, location=(11, 33, 14.1))
    add(bpy.context.object, material("gallery", (0.1, 0.1, 0.1)))
    lamp = material("lamp", (1.0, 0.8, 0.4), emission=(1.0, 0.75, 0.35), strength=0.0)
    bpy.ops.mesh.primitive_cylinder_add(radius=0.7, depth=1.2, location=(11, 33, 14.9))
    add(bpy.context.object, lamp)
    bpy.ops.mesh.primitive_cone_add(radius1=1.0, depth=1.0, location=(11, 33, 16.0))
    add(bpy.context.object, material("roof", (0.25, 0.05, 0.04)))

    # The beam: a long thin cone from the lamp, turning once in eight seconds.
    bpy.ops.mesh.primitive_cone_add(radius1=0.0, radius2=3.0, depth=60, location=(0, 30, 0),
                                    rotation=(math.pi / 2, 0, 0))
    beam = add(bpy.context.object, glow("beam", (1.0, 0.85, 0.5), 1.5, 0.05))
    bpy.ops.object.empty_add(location=(11, 33, 14.9))
    pivot = bpy.context.object
    beam.parent = pivot
    beam.location = (0, 30, 0)
    pivot.rotation_euler = (0, 0, math.radians(-40))
    pivot.keyframe_insert("rotation_euler", frame=1)
    pivot.rotation_euler = (0, 0, math.radians(-40) + 2 * math.pi * frames / (8 * FPS))
    pivot.keyframe_insert("rotation_euler", frame=frames)
    for curve in pivot.animation_data.action.fcurves:
        for key in curve.keyframe_points:
            key.interpolation = "LINEAR"
    beam.hide_render = True
    beam.keyframe_insert("hide_render", frame=1)
    beam.hide_render = False
    beam.keyframe_insert("hide_render", frame=FPS)

    # The lamp lights during the first second.
    emission = lamp.node_tree.nodes["Principled BSDF"].inputs["Emission Strength"]
    emission.default_value = 0.0
    emission.keyframe_insert("default_value", frame=1)
    emission.default_value = 40.0
    emission.keyframe_insert("default_value", frame=FPS)
    bpy.ops.object.light_add(type="POINT", location=(11, 33, 14.9))
    glow_light = bpy.context.object.data
    glow_light.color = (1.0, 0.8, 0.45)
    glow_light.energy = 0.0
    glow_light.keyframe_insert("energy", frame=1)
    glow_light.energy = 4000.0
    glow_light.keyframe_insert("energy", frame=FPS)

    bpy.ops.object.light_add(type="SUN", rotation=(math.radians(70), 0, math.radians(200)))
    moon = bpy.context.object.data
    moon.color = (0.55, 0.65, 1.0)
    moon.energy = 0.25

    bpy.ops.object.camera_add(location=(-2, -6, 3.2))
    camera = bpy.context.object
    scene.camera = camera
    camera.data.lens = 30
    camera.data.shift_y = -0.12
    bpy.ops.object.empty_add(location=(7, 30, 7))
    aim = camera.constraints.new("TRACK_TO")
    aim.target = bpy.context.object
    aim.track_axis = "TRACK_NEGATIVE_Z"
    aim.up_axis = "UP_Y"


def main():
    arguments = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    out_dir = arguments[0] if arguments else "/tmp/closing_film"
    frames = int(arguments[1]) if len(arguments) > 1 else 6 * FPS
    build(frames)
    bpy.context.scene.render.filepath = out_dir + "/frame_"
    bpy.ops.render.render(animation=True)


main()
