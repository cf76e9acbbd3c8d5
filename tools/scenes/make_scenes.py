"""Renders the demo's locations with Blender and turns them into game data.

    blender -b --factory-startup -P tools/scenes/make_scenes.py -- [options]

For each location this builds the 3-D scene, renders the background's colour
and depth from the scene's one camera, renders each sprite (colour, coverage
and depth, only within its part of the picture), the frames of animated
sprites, a marker at known points to check the cameras against, a
top-down view of the walkable ground, and the light of the walkable space
(an irradiance volume, irradiance_bake.py). The sprite tool (build/bin/sprite)
turns the pictures into DDS files and sprite manifests under
game/scenes/<location>/, the height-map tool (build/bin/heightmap) turns the
top-down pictures (source/walkable.png and source/terrain.png there) into the
walk maps, and the scene manifest is written beside them. The markers go to
tools/scenes/camera_markers.conf, the cameras to tools/scenes/cameras/.
tools/scenes/make_scenes.sh builds the tools and runs this. See
docs/content-pipeline.md.

Options:
    --only NAME[,NAME]   locations to make (harbour, path, lantern_room)
    --preview SCALE      render at SCALE of the size into the work folder only
    --samples N          samples per pixel of the colour renders (default: the location's)
    --work DIR           folder for the intermediate pictures
    --check              only build the scenes and check the marker points
    --maps-only          only make the walk maps and the scene manifests again
    --markers-only       only render the markers, make the walk maps and the
                         manifests again (the pictures stay)
    --lighting-only      only bake the irradiance volumes and export the cameras again
"""

import argparse
import configparser
import importlib
import json
import math
import os
import subprocess
import sys
import tempfile

import bpy
import numpy as np
from mathutils import Vector

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
ROOT = os.path.dirname(os.path.dirname(HERE))

import camera_export  # noqa: E402
import irradiance_bake  # noqa: E402
import reduced_copy  # noqa: E402
import scene_kit as kit  # noqa: E402

# Each location is a module of its own with a build() that returns a Location.
LOCATIONS = ("harbour", "path", "lantern_room")
MAP_CELL_M = 0.10  # 10 cm per cell of the walk maps
MARKER_RADIUS_PX = 5.0


def arguments():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    parser = argparse.ArgumentParser(prog="make_scenes.py")
    parser.add_argument("--only", default=",".join(LOCATIONS))
    parser.add_argument("--preview", type=float, default=0.0)
    parser.add_argument("--samples", type=int, default=0)
    parser.add_argument("--work", default="")
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--maps-only", action="store_true")
    parser.add_argument("--markers-only", action="store_true")
    parser.add_argument("--lighting-only", action="store_true")
    parser.add_argument("--sprite-tool", default=os.path.join(ROOT, "build", "bin", "sprite"))
    parser.add_argument("--heightmap-tool", default=os.path.join(ROOT, "build", "bin", "heightmap"))
    return parser.parse_args(argv)


def mesh_objects():
    return [obj for obj in bpy.context.scene.objects if obj.type == "MESH"]


def log(text):
    print("make_scenes: " + text, flush=True)


class Maker:
    def __init__(self, name, options, work_dir):
        self.name = name
        self.options = options
        self.work = os.path.join(work_dir, name)
        os.makedirs(self.work, exist_ok=True)
        kit.reset()
        self.loc = importlib.import_module(name).build()
        scale = options.preview or 1.0
        self.width = int(round(self.loc.width * scale))
        self.height = int(round(self.loc.height * scale))
        scene = bpy.context.scene
        scene.render.resolution_x = self.width
        scene.render.resolution_y = self.height
        samples = options.samples or self.loc.samples
        self.samples = samples if not options.preview else max(16, samples // 4)
        self.renderer = kit.Renderer(self.work)
        self.cam = self.loc.camera
        self.jobs = {"background": None, "sprites": [], "animations": []}

    def path(self, name):
        return os.path.join(self.work, name)

    # -- visibility --------------------------------------------------------

    def sprite_objects(self):
        return {obj for spec in self.loc.sprites for obj in spec.objects}

    def animation_objects(self):
        return {obj for spec in self.loc.animations for obj in spec.objects}

    def show_scene(self, with_sprites):
        """The background leaves the sprites' objects out of the picture;
        removable ones also out of shadows and reflections."""
        for obj in mesh_objects():
            obj.hide_render = obj in self.animation_objects()
            obj.visible_camera = True
            obj.is_holdout = False
        if not with_sprites:
            for spec in self.loc.sprites:
                for obj in spec.objects if not spec.in_background else ():
                    if spec.removable:
                        obj.hide_render = True
                    else:
                        obj.visible_camera = False

    def depth_of(self, region=None):
        data = self.renderer.render(0, ("Position", "Alpha"), region=region, transparent=True, data=True)
        return kit.planar_depth_cm(self.cam, data["Position"], data["Alpha"][..., 0])

    # -- pictures ----------------------------------------------------------

    def background(self):
        log("%s: background" % self.name)
        self.show_scene(with_sprites=False)
        colour = self.renderer.render(self.samples, ("Image",))["Image"]
        self.background_depth_cm = self.depth_of()
        kit.write_png(self.path("background.png"), reduced_copy.reduce_colour(kit.to_bytes(colour[..., :3])))
        kit.write_png(self.path("background_z.png"), reduced_copy.reduce_depth(
            kit.depth_words(self.background_depth_cm, self.loc.front_cm, self.loc.back_cm)))
        self.jobs["background"] = {"colour": self.path("background.png"), "depth": self.path("background_z.png"),
                                   "width": self.width, "height": self.height}

    def sprite(self, spec):
        log("%s: sprite %s" % (self.name, spec.name))
        self.show_scene(with_sprites=True)
        if spec.prepare:
            spec.prepare(True)
        region = kit.screen_box(self.cam, spec.objects, self.width, self.height)
        colour = self.renderer.render(self.samples, ("Image",), region=region)["Image"]
        depth_cm = self.depth_of(region)
        # Everything else holds the sprite out where it lies in front of it.
        for obj in mesh_objects():
            obj.is_holdout = obj not in spec.objects
        cover = self.renderer.render(max(16, self.samples // 4), ("Alpha",), region=region, transparent=True)
        if spec.prepare:
            spec.prepare(False)

        rgba = kit.to_bytes(colour)
        rgba[..., 3] = np.where(cover["Alpha"][..., 0] >= 0.5, 255, 0)
        kit.write_png(self.path(spec.name + ".png"), rgba)
        kit.write_png(self.path(spec.name + "_z.png"), kit.depth_words(depth_cm, self.loc.front_cm, self.loc.back_cm))
        self.jobs["sprites"].append({"name": spec.name, "kind": spec.kind, "colour": self.path(spec.name + ".png"),
                                     "depth": self.path(spec.name + "_z.png")})

    def animation(self, spec):
        log("%s: animation %s" % (self.name, spec.name))
        for obj in mesh_objects():
            obj.hide_render = obj not in spec.objects
            obj.is_holdout = False
        boxes = []
        for frame in range(spec.frames):
            spec.pose(frame)
            boxes.append(kit.screen_box(self.cam, spec.objects, self.width, self.height))
        region = (min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes),
                  max(b[3] for b in boxes))
        frames = []
        for frame in range(spec.frames):
            spec.pose(frame)
            picture = self.renderer.render(self.samples, ("Image",), region=region, transparent=True)["Image"]
            frames.append(self.path("%s_%d.png" % (spec.name, frame)))
            kit.write_png(frames[-1], kit.to_bytes(picture))
        self.jobs["animations"].append({"name": spec.name, "kind": spec.kind, "colours": frames})

    # -- checks against the cameras -----------------------------------------

    def aim_markers(self):
        """Finds the marker points on the background's surfaces, before any
        rendering, so that a bad marker stops the run at once."""
        scene = bpy.context.scene
        self.show_scene(with_sprites=False)
        depsgraph = bpy.context.evaluated_depsgraph_get()
        origin = self.cam.matrix_world.translation
        not_background = {obj for spec in self.loc.sprites if not spec.in_background for obj in spec.objects}
        not_background |= self.animation_objects()
        self.marker_points = []
        for aim in self.loc.markers:
            # The marker sits where the camera's ray through the point meets
            # the background's geometry.
            direction = (Vector(aim) - origin).normalized()
            hit, point, _, _, obj, _ = scene.ray_cast(depsgraph, origin, direction)
            if not hit or obj.original in not_background:
                self.marker_problem("nothing of the background lies behind marker %s" % (aim,))
                continue
            x, y, depth_m = kit.project(self.cam, point, self.width, self.height)
            if not (0 <= x < self.width and 0 <= y < self.height):
                self.marker_problem("marker %s lies outside the picture" % (aim,))
                continue
            self.marker_points.append((aim, tuple(point), x, y, depth_m))

    def markers(self):
        """Renders a small ball at each marker point and at each named light,
        and records where its picture lies; the engine's camera must put the
        point there."""
        log("%s: markers" % self.name)
        for obj in mesh_objects():
            obj.hide_render = True
        found = []
        for aim, point, x, y, depth_m in self.marker_points:
            # Only points that the background's depth shows are of use.
            surface = self.background_depth_cm[int(y), int(x)]
            if not abs(surface - depth_m * kit.CM_PER_M) < 3.0 / (self.options.preview or 1.0):
                self.marker_problem("marker %s is hidden (%.1f cm behind the surface)" %
                                    (aim, depth_m * kit.CM_PER_M - surface))
                continue
            found.append(self.ball_centre(point, x, y, depth_m))
        self.marker_results = found
        # A light need not lie on a surface (the flame burns inside the lamp's
        # glass): its ball is found on a film of its own all the same.
        self.light_results = []
        for name, light in self.loc.lights.items():
            point = tuple(light.matrix_world.translation)
            x, y, depth_m = kit.project(self.cam, Vector(point), self.width, self.height)
            if not (0 <= x < self.width and 0 <= y < self.height):
                self.marker_problem("light %s lies outside the picture" % name)
                continue
            result = self.ball_centre(point, x, y, depth_m)
            result["name"] = name
            self.light_results.append(result)

    def ball_centre(self, point, x, y, depth_m):
        focal = self.width / 2 / math.tan(self.cam.data.angle / 2)
        ball_material = kit.material("marker", (1, 1, 1), emission=(1, 1, 1), strength=5.0)
        ball = kit.sphere("marker_ball", point, MARKER_RADIUS_PX * depth_m / focal, ball_material, subdivisions=4)
        reach = int(3 * MARKER_RADIUS_PX)
        region = (max(0, int(x) - reach), max(0, int(y) - reach), min(self.width, int(x) + reach),
                  min(self.height, int(y) + reach))
        alpha = self.renderer.render(64, ("Alpha",), region=region, transparent=True)["Alpha"][..., 0]
        bpy.data.objects.remove(ball)
        rows, columns = np.indices(alpha.shape)
        weight = alpha.sum()
        return {"point": kit.engine_point(point),
                "column": float(((columns + 0.5) * alpha).sum() / weight),
                "row": float(((rows + 0.5) * alpha).sum() / weight)}

    def marker_problem(self, text):
        if not self.options.preview:
            raise RuntimeError(self.name + ": " + text)
        log(self.name + ": " + text)

    # -- walkable ground -------------------------------------------------------

    def walk_maps(self):
        spec = self.loc.walk_map
        if not spec:
            return
        log("%s: walk maps" % self.name)
        (x0, x1), (y0, y1) = spec.x_range, spec.y_range
        columns = int(round((x1 - x0) / MAP_CELL_M)) + 1
        rows = int(round((y1 - y0) / MAP_CELL_M)) + 1
        scene = bpy.context.scene
        saved = (scene.camera, scene.render.resolution_x, scene.render.resolution_y)

        data = bpy.data.cameras.new("top")
        data.type = "ORTHO"
        data.sensor_fit = "HORIZONTAL" if columns >= rows else "VERTICAL"
        data.ortho_scale = max(columns, rows) * MAP_CELL_M
        data.clip_start = 0.01
        data.clip_end = 500.0
        top = bpy.data.objects.new("top", data)
        top.location = ((x0 + x1) / 2, (y0 + y1) / 2, spec.ceiling)
        scene.collection.objects.link(top)
        scene.camera = top
        scene.render.resolution_x, scene.render.resolution_y = columns, rows

        self.show_scene(with_sprites=True)
        for spec_sprite in self.loc.sprites:
            for obj in spec_sprite.objects:
                obj.hide_render = obj.hide_render or spec_sprite.removable
        for obj in mesh_objects():
            obj.pass_index = 1 if obj in spec.walkable else 2
        result = self.renderer.render(0, ("IndexOB", "Position", "Alpha"), transparent=True, data=True)
        scene.camera, scene.render.resolution_x, scene.render.resolution_y = saved

        walkable = (np.round(result["IndexOB"][..., 0]) == 1) & (result["Alpha"][..., 0] > 0.5)
        walkable &= self.on_screen(result["Position"])
        reach = int(round(spec.clearance / MAP_CELL_M))
        eroded = walkable.copy()
        padded = np.pad(walkable, reach, constant_values=False)
        for dy in range(-reach, reach + 1):
            for dx in range(-reach, reach + 1):
                if dx * dx + dy * dy <= reach * reach:
                    eroded &= padded[reach + dy:reach + dy + rows, reach + dx:reach + dx + columns]
        low, high = spec.height_range_cm
        heights = np.clip((result["Position"][..., 2] * kit.CM_PER_M - low) / (high - low), 0.0, 1.0)
        # The sources of the scene's walk maps live beside them.
        maps_dir = os.path.join(scene_folder(self.loc), "source") if not self.options.preview else self.work
        os.makedirs(maps_dir, exist_ok=True)
        self.walkable_png = os.path.join(maps_dir, "walkable.png")
        self.terrain_png = os.path.join(maps_dir, "terrain.png")
        kit.write_png(self.walkable_png, np.where(eroded, 255, 0).astype(np.uint8))
        kit.write_png(self.terrain_png, np.round(heights * 65535).astype(np.uint16))
        # Cell centres lie on the bounds: the first and last column sit on left
        # and right, as the engine's maps convert cells to the world.
        self.map_bounds = {"min": low, "max": high, "left": x0 * kit.CM_PER_M, "right": x1 * kit.CM_PER_M,
                           "top": -y1 * kit.CM_PER_M, "bottom": -y0 * kit.CM_PER_M}

    def on_screen(self, positions):
        """Where the keeper stands fully in the picture: his feet at least
        a margin inside its left, right and bottom edges."""
        world_to_camera = np.array(self.cam.matrix_world.inverted())
        points = np.concatenate([positions[..., :3], np.ones(positions.shape[:2] + (1,))], axis=-1)
        local = points @ world_to_camera.T
        depth = np.maximum(-local[..., 2], 1e-6)
        focal = self.width / 2 / math.tan(self.cam.data.angle / 2)
        column = self.width / 2 + local[..., 0] / depth * focal
        row = self.height / 2 - local[..., 1] / depth * focal
        margin = 0.03 * self.width
        return (local[..., 2] < 0) & (column > margin) & (column < self.width - margin) & (row < self.height - margin)

    def make(self):
        self.camera = kit.camera_settings(self.cam, self.loc.width, self.loc.height, self.loc.front_cm,
                                          self.loc.back_cm)
        self.aim_markers()
        self.background()
        for spec in self.loc.sprites:
            self.sprite(spec)
        for spec in self.loc.animations:
            self.animation(spec)
        self.markers()
        self.walk_maps()
        with open(self.path("jobs.json"), "w") as out:
            json.dump(self.jobs, out, indent=1)


# ----------------------------------------------------------------------------
# Game data from the pictures.

def run(command):
    log(" ".join(command))
    subprocess.run(command, check=True)


def number(value):
    """Seven significant digits: what Blender's single-precision values hold."""
    text = "%.7g" % value
    return "0" if text == "-0" else text


def scene_folder(loc):
    return os.path.join(ROOT, "game", loc.scene_id)


def convert(maker, options):
    """The pictures' DDS files and sprite manifests."""
    scene_dir = scene_folder(maker.loc)
    os.makedirs(scene_dir, exist_ok=True)
    # The sprites' files are made afresh, so that those of sprites the
    # location no longer has go; the walk maps and their sources stay.
    for stale in os.listdir(scene_dir):
        if stale.endswith((".dds", ".sprite", ".asprite")) and stale != "height.dds":
            os.remove(os.path.join(scene_dir, stale))
    tool = options.sprite_tool
    jobs = maker.jobs
    run([tool, "background", os.path.join(scene_dir, "background"), jobs["background"]["colour"],
         jobs["background"]["depth"]])
    reduced_copy.set_manifest_size(os.path.join(scene_dir, "background.sprite"), jobs["background"]["width"],
                                   jobs["background"]["height"])
    for job in jobs["sprites"]:
        run([tool, "sprite", job["kind"], os.path.join(scene_dir, job["name"]), job["colour"], "--depth",
             job["depth"], "--crop"])
    for job in jobs["animations"]:
        run([tool, "anim", job["kind"], os.path.join(scene_dir, job["name"]), "--colour"] + job["colours"])


def make_maps_and_manifest(maker, options):
    """The walk maps from their pictures, and the scene manifest."""
    scene_dir = scene_folder(maker.loc)
    height_map = os.path.join(scene_dir, "height.dds")
    collision_map = os.path.join(scene_dir, "collision.area")
    if maker.loc.walk_map and os.access(options.heightmap_tool, os.X_OK):
        run([options.heightmap_tool, maker.terrain_png, height_map])
        run([options.heightmap_tool, maker.walkable_png, collision_map])
    elif maker.loc.walk_map:
        log("%s: no height-map tool at %s; the walk maps were not made from their pictures" %
            (maker.name, options.heightmap_tool))
    has_maps = maker.loc.walk_map and os.path.exists(height_map) and os.path.exists(collision_map)
    write_manifest(maker, os.path.join(scene_dir, "scene"), has_maps)


def write_manifest(maker, file_name, has_maps):
    loc = maker.loc
    prefix = loc.scene_id + "/"
    cameras = ["camera"] + list(loc.close_up_cameras)
    lines = ["# Made by tools/scenes/make_scenes.py from its Blender scene; run it again",
             "# rather than editing: the cameras match the rendered pictures.",
             "[adventure_scene]", "adventure_camera=camera"]
    if has_maps:
        lines += ["height_map=ground", "collision_map=ground"]
    lines += ["", "# Drawing order: the background first.", "[sprites]",
              "background=" + prefix + "background.sprite"]
    lines += ["%s=%s%s.sprite" % (spec.name, prefix, spec.name) for spec in loc.sprites]
    lines += ["%s=%s%s.asprite" % (spec.name, prefix, spec.name) for spec in loc.animations]
    lines += ["", "[cameras]", "camera_list=" + ",".join(cameras)] + [name + "=" for name in cameras]
    for name in cameras:
        lines += ["", "[%s]" % name] + ["%s=%s" % (key, number(value)) for key, value in maker.camera.items()]
    lines += ["", "[neighbor_scenes]"] + ["%s=%s" % item for item in loc.neighbours.items()]
    if os.path.exists(volume_file(loc)):
        lines += lighting_lines(loc)
    if loc.lights:
        lines += ["", "# Where the scene's lights are (cm), for what burns or glows there.", "[lights]"]
        for name, light in loc.lights.items():
            point = kit.engine_point(tuple(light.matrix_world.translation))
            lines += ["%s_%s=%s" % (name, axis, number(round(value, 3))) for axis, value in zip("xyz", point)]
    if has_maps:
        lines += ["", "[height_maps]", "ground=" + prefix + "height.dds", "", "[area_maps]",
                  "ground=" + prefix + "collision.area", "", "# World bounds (cm) and height range of the maps.",
                  "[ground]"]
        lines += ["%s=%s" % (key, number(value)) for key, value in maker.map_bounds.items()]
    with open(file_name, "w") as out:
        out.write("\n".join(lines) + "\n")


def volume_id(loc, variant=None):
    return loc.scene_id + "/irradiance%s.irr" % ("_" + variant if variant else "")


def volume_file(loc, variant=None):
    return os.path.join(ROOT, "game", volume_id(loc, variant))


def lighting_lines(loc):
    # The other states' volumes by name, for the game to switch to (the
    # lantern room's lamp_lit while the lamp burns).
    return ["", "# The light of the walkable space (irradiance volume).", "[lighting]",
            "resource_id=" + volume_id(loc)] + \
        ["%s=%s" % (variant, volume_id(loc, variant)) for variant in loc.lighting_variants
         if os.path.exists(volume_file(loc, variant))]


def read_manifest(file_name):
    manifest = configparser.ConfigParser(interpolation=None, comment_prefixes=("#",))
    manifest.optionxform = str
    manifest.read(file_name)
    return manifest


def make_lighting(maker):
    """The location's irradiance volumes over the walk maps' ground, the
    lighting section of its manifest, and its cameras' glTF file."""
    loc = maker.loc
    scene_dir = scene_folder(loc)
    manifest_file = os.path.join(scene_dir, "scene")
    manifest = read_manifest(manifest_file)
    if not loc.walk_map or not manifest.has_section("ground"):
        log("%s: no walk maps, so no light to bake" % maker.name)
        return
    bounds = {key: float(value) for key, value in manifest["ground"].items()}
    ground = irradiance_bake.Ground(os.path.join(scene_dir, "source", "walkable.png"),
                                    os.path.join(scene_dir, "source", "terrain.png"), bounds)
    maker.show_scene(with_sprites=True)
    for variant, prepare in [(None, None)] + list(loc.lighting_variants.items()):
        log("%s: light%s" % (maker.name, " (%s)" % variant if variant else ""))
        if prepare:
            prepare(True)
        irradiance_bake.bake(ground, loc.irradiance_depth, maker.path("light"), volume_file(loc, variant), log)
        if prepare:
            prepare(False)
    with open(manifest_file) as text:
        lines = text.read().rstrip("\n").split("\n")
    if "[lighting]" not in lines:
        lines += lighting_lines(loc)
        with open(manifest_file, "w") as out:
            out.write("\n".join(lines) + "\n")

    camera_export.export(maker.cam, ["camera"] + list(loc.close_up_cameras), loc.width, loc.height, loc.front_cm,
                         loc.back_cm, os.path.join(HERE, "cameras", maker.name + ".glb"))


def write_markers(makers):
    file_name = os.path.join(HERE, "camera_markers.conf")
    sections = {}
    if os.path.exists(file_name):
        # Keep the sections of locations not made this time.
        current = None
        for line in open(file_name):
            line = line.rstrip("\n")
            if line.startswith("["):
                current = line[1:-1]
                sections[current] = []
            elif current and line:
                sections[current].append(line)
    for maker in makers:
        entries = ["scene=" + maker.loc.scene_id, "width=%d" % maker.loc.width, "height=%d" % maker.loc.height,
                   "markers=%d" % len(maker.marker_results)]
        for i, marker in enumerate(maker.marker_results):
            entries += ["marker%d_%s=%s" % (i, axis, number(round(value, 3)))
                        for axis, value in zip("xyz", marker["point"])]
            entries += ["marker%d_column=%s" % (i, number(round(marker["column"], 3))),
                        "marker%d_row=%s" % (i, number(round(marker["row"], 3)))]
        if maker.light_results:
            entries.append("lights=%d" % len(maker.light_results))
        for i, light in enumerate(maker.light_results):
            entries.append("light%d_name=%s" % (i, light["name"]))
            entries += ["light%d_%s=%s" % (i, axis, number(round(value, 3))) for axis, value in zip("xyz", light["point"])]
            entries += ["light%d_column=%s" % (i, number(round(light["column"], 3))),
                        "light%d_row=%s" % (i, number(round(light["row"], 3)))]
        sections[maker.name] = entries
    with open(file_name, "w") as out:
        out.write("# Points on surfaces of the demo's locations (engine world, cm) and the pixel\n"
                  "# (column, row from the top-left corner) where the renderer drew a small ball\n"
                  "# around each; made by tools/scenes/make_scenes.py.\n")
        for name in sorted(sections):
            out.write("\n[%s]\n" % name + "\n".join(sections[name]) + "\n")


def main():
    options = arguments()
    work = options.work or tempfile.mkdtemp(prefix="make_scenes-")
    makers = []
    for name in options.only.split(","):
        maker = Maker(name, options, work)
        if options.check:
            maker.aim_markers()
            log("%s: markers at %s" % (name, ["(%.0f, %.0f)" % (x, y) for _, _, x, y, _ in maker.marker_points]))
            continue
        if options.markers_only:
            maker.camera = kit.camera_settings(maker.cam, maker.loc.width, maker.loc.height, maker.loc.front_cm,
                                               maker.loc.back_cm)
            maker.aim_markers()
            maker.background_depth_cm = maker.depth_of()
            maker.markers()
            maker.walk_maps()
            make_maps_and_manifest(maker, options)
            makers.append(maker)
            continue
        if options.lighting_only:
            make_lighting(maker)
            continue
        if options.maps_only:
            maker.camera = kit.camera_settings(maker.cam, maker.loc.width, maker.loc.height, maker.loc.front_cm,
                                               maker.loc.back_cm)
            maker.walk_maps()
            make_maps_and_manifest(maker, options)
            continue
        maker.make()
        makers.append(maker)
        if not options.preview:
            convert(maker, options)
            make_maps_and_manifest(maker, options)
            make_lighting(maker)
    if makers and not options.preview:
        write_markers(makers)
    log("done; pictures in " + work)


main()
