"""Exports a location's cameras to a glTF file, run inside Blender by
make_scenes.py. The file holds one camera node per camera of the scene
manifest, named as there, with the manifest's planes as its near and far
clip distances and the picture's aspect ratio: reading it back
(Granny_camera_reader) gives the manifest's cameras."""

import os

import bpy


def export(camera, names, width, height, front_cm, back_cm, path):
    """Writes the camera object under each of `names` to the GLB at `path`."""
    scene = bpy.context.scene
    saved = (scene.render.resolution_x, scene.render.resolution_y)
    scene.render.resolution_x, scene.render.resolution_y = width, height
    # Object names are unique: the render camera steps aside for its copies.
    original_name = camera.name
    camera.name = original_name + " (rendering)"
    copies = []
    for name in names:
        data = camera.data.copy()
        data.name = name
        data.clip_start = front_cm / 100.0
        data.clip_end = back_cm / 100.0
        copy = bpy.data.objects.new(name, data)
        copy.matrix_world = camera.matrix_world
        scene.collection.objects.link(copy)
        copies.append(copy)
    bpy.context.view_layer.update()
    for obj in scene.objects:
        obj.select_set(obj in copies)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        bpy.ops.export_scene.gltf(filepath=path, export_format="GLB", use_selection=True, export_cameras=True,
                                  export_lights=False, export_extras=False, export_apply=False)
    finally:
        for copy in copies:
            data = copy.data
            bpy.data.objects.remove(copy)
            bpy.data.cameras.remove(data)
        camera.name = original_name
        scene.render.resolution_x, scene.render.resolution_y = saved
