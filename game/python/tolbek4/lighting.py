"""The light of the locations: each location's irradiance volume (the
manifest's lighting.resource_id) lights the characters in it. On arrival the
light in the middle of the walkable ground, at the height of a character's
centre, goes to the log: where it comes from and what a shadow leaves."""

import sys

from engine import utils

# A character's centre above the ground, in cm.
CENTRE_HEIGHT = 90.0


def log(message):
    caller = sys._getframe(1)
    utils.log_message("tolbek4", "INFO", caller.f_code.co_filename, caller.f_lineno, message)


def report(scene, stop):
    manifest = scene.get_manifest()
    if not manifest.has_value("lighting.resource_id") or not manifest.has_value("ground.left"):
        log("%s has no light of its own" % stop)
        return
    x = (manifest.get_value_float("ground.left") + manifest.get_value_float("ground.right")) / 2
    y = (manifest.get_value_float("ground.top") + manifest.get_value_float("ground.bottom")) / 2
    ground = scene.get_current_height_map()
    z = (ground.get_height(x, y) if ground else 0.0) + CENTRE_HEIGHT
    direction, colour = utils.Vector3(), utils.Vector3()
    scene.get_light_setup(direction, colour, utils.Vector3(x, y, z))
    log("light in %s at (%.0f, %.0f, %.0f): from (%.2f, %.2f, %.2f), shadows keep (%.2f, %.2f, %.2f)"
        % (stop, x, y, z, direction.x, direction.y, direction.z, colour.x, colour.y, colour.z))
