"""Cameras from scripts: making them, filling the matrices and vectors a
script passes in, and a scene's adventure camera reaching scripts as one."""

import math

import pytest

from engine import gfx_api, utils


def rows(matrix):
    return [[getattr(matrix, "_%d%d" % (r, c)) for c in range(1, 5)] for r in range(1, 5)]


def test_a_new_camera_is_the_identity_both_ways():
    camera = gfx_api.Camera()
    transform = utils.Matrix()
    camera.get_camera_transform_matrix(transform)
    assert rows(transform) == [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]
    point = utils.Vector4(1.5, -2, 3, 1)
    out = utils.Vector4()
    camera.screen_to_world(out, point)
    assert (out.x, out.y, out.z, out.w) == (1.5, -2, 3, 1)
    assert camera.get_viewing_angle_hz() == pytest.approx(math.pi / 2)


def test_screen_to_world_undoes_world_to_screen():
    camera = gfx_api.Adventure_camera()
    camera.set_camera_projection_matrix(1.08, 0.69, 6000, 50)
    look = utils.Vector3(0, -0.9878771, -0.1552378)
    up = utils.Vector3(0, -0.1552378, 0.9878771)
    camera.set_camera_view_matrix(up.cross(look), up, look, utils.Vector3(160, 1050, 310))
    camera.set_camera_range(0.25, 0.75, 0, 1)
    screen = utils.Vector4()
    camera.world_to_screen(screen, utils.Vector4(120, -300, 40, 1))
    world = utils.Vector4()
    camera.screen_to_world(world, screen)
    assert (world.x / world.w, world.y / world.w, world.z / world.w) == pytest.approx((120, -300, 40), abs=1e-2)
    assert camera.get_look_vector().y == pytest.approx(-0.9878771)
    projection = utils.Matrix()
    camera.get_camera_projection_matrix(projection)
    assert projection._11 == pytest.approx(2 / math.tan(0.54), rel=1e-5)


def test_the_adventure_camera_has_every_camera_operation_under_its_own_name():
    import _gfx_api
    for name in ("get_camera_transform_matrix", "set_camera_range", "set_camera_view_matrix",
                 "set_camera_view_matrix_from_look_at", "get_camera_view_matrix", "set_camera_projection_matrix",
                 "get_camera_projection_matrix", "get_backplane_z", "get_frontplane_z", "get_viewing_angle_hz",
                 "get_viewing_angle_vt", "get_right_vector", "get_up_vector", "get_look_vector",
                 "get_camera_position", "screen_to_world", "world_to_screen", "camera_to_screen"):
        assert hasattr(_gfx_api, "Adventure_camera_" + name), name
    camera = gfx_api.Adventure_camera()
    camera.set_camera_projection_matrix(1.0, 0.8, 100, 10)
    assert _gfx_api.Adventure_camera_get_backplane_z(camera) == 100


def test_direction_between_ground_points():
    assert utils.get_dir(0, 0, 1, 0) == 0
    assert utils.get_dir(0, 0, 0, -1) == pytest.approx(3 * math.pi / 2)
    assert utils.get_dir(2, 2, 2, 2) == 0
