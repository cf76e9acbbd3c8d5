"""Scenes, sprites and what draws them, from scripts: the names scripts see,
ownership of what they hand to the engine, and refusals as exceptions."""

import os
import struct

import _gfx_api
import pytest

from engine import gfx_api, resources_api, utils

GAME_FOLDER = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "game")


def dds(width, height, block):
    """A DXT1 picture of one repeated 8-byte block."""
    header = bytearray(128)
    header[0:4] = b"DDS "
    struct.pack_into("<IIII", header, 4, 124, 0x1007, height, width)
    struct.pack_into("<II", header, 76, 32, 4)
    header[84:88] = b"DXT1"
    return bytes(header) + block * (((width + 3) // 4) * ((height + 3) // 4))


@pytest.fixture
def registry():
    existing = resources_api.Resources.find_instance()
    return existing if existing else resources_api.Resources.init_instance(False)


@pytest.fixture
def data(registry, tmp_path):
    """The demo's effects and a folder of test sprites."""
    opaque = struct.pack("<HHI", 0xF800, 0xF7FF, 0)
    (tmp_path / "s").mkdir()
    (tmp_path / "s" / "bg.sprite").write_text("[sprite]\ntype=BACKGROUND_WITHOUT_Z\nwidth=300\nheight=100\n")
    (tmp_path / "s" / "bg.dds").write_bytes(dds(300, 100, opaque))
    (tmp_path / "s" / "box.sprite").write_text(
        "[sprite]\ntype=SPRITE_WITH_Z_VALUE\nwidth=8\nheight=8\noffset_x=20\noffset_y=10\nz_value=0.25\n")
    (tmp_path / "s" / "box.dds").write_bytes(dds(8, 8, opaque))
    (tmp_path / "s" / "broken.sprite").write_text("[sprite]\ntype=SPRITE_WITHOUT_Z\nwidth=8\n")
    game = resources_api.Filesystem_provider(os.path.abspath(GAME_FOLDER))
    sprites = resources_api.Filesystem_provider(str(tmp_path))
    registry.add_resource_provider(game)
    registry.add_resource_provider(sprites)
    yield tmp_path
    registry.remove_resource_provider(sprites)
    registry.remove_resource_provider(game)


@pytest.fixture
def hub(data):
    created = utils.Game_hub.init_instance("scene_script_test", gfx_api.Host_window(), False)
    yield created
    utils.Game_hub.release()


def test_sprite_kinds_are_module_constants_with_predicates():
    assert (gfx_api.Sprite_UNKNOWN, gfx_api.Sprite_BACKGROUND_WITH_Z_BUFFER, gfx_api.Sprite_SPRITE_WITHOUT_Z,
            gfx_api.Sprite_ANIMATION) == (-1, 0, 7, 8)
    assert gfx_api.Sprite.is_background(gfx_api.Sprite_BACKGROUND_WITHOUT_Z)
    assert not gfx_api.Sprite.sprite_type_has_z_buffer(gfx_api.Sprite_BACKGROUND_WITH_Z_BUFFER)
    assert gfx_api.Sprite.sprite_type_has_alpha(gfx_api.Sprite_ALPHA_SPRITE_WITHOUT_Z)
    assert gfx_api.Sprite.sprite_type_has_no_z(gfx_api.Sprite_SPRITE_WITHOUT_Z)


def test_a_scenery_takes_over_its_sprites_and_answers_queries(hub):
    scenery = gfx_api.Scenery(None)
    background = gfx_api.Sprite("s/bg.sprite", "bg")
    box = gfx_api.Sprite("s/box.sprite", "box")
    scenery.add_sprite(background)
    scenery.insert_sprite(7, box)
    assert not background.thisown and not box.thisown
    assert list(scenery.get_sprite_ids()) == ["bg", "box"]
    assert scenery.get_sprite_id(21, 11) == "box"
    assert scenery.get_z_value(21, 11) == pytest.approx(0.25)
    assert scenery.get_sprite_at_index(5) is None
    assert scenery.get_memory_demand() == 300 * 100 // 2 + 8 * 8 // 2
    with pytest.raises(RuntimeError, match=r"^Assertion failed! \(false\)\.$"):
        scenery.switch_sprites("box", "box")


def test_a_broken_sprite_raises_with_the_failed_check(hub):
    with pytest.raises(RuntimeError, match=r'manifesto\.has_value\("sprite\.height"\)'):
        gfx_api.Sprite("s/broken.sprite", "broken")


def test_texture_layers_own_the_layers_added_to_them(hub):
    layer = gfx_api.Texture_layer(10, 20, 300, 100)
    assert (layer.get_texture().get_width(), layer.get_texture().get_height()) == (512, 128)
    assert layer.get_texture_coords() == pytest.approx((0, 0, 300 / 512, 100 / 128))
    layers = hub.get_texture_layers()
    layers.add_texture(-5, layer)
    assert not layer.thisown
    assert len(layers.get_texture_list()) == 1
    layers.remove_texture(layer)
    layer.thisown = True
    with pytest.raises(RuntimeError, match="gui/missing.dds"):
        gfx_api.Texture_layer(0, 0, "gui/missing.dds")


def test_render_group_refuses_unknown_members():
    group = gfx_api.Render_group()
    other = gfx_api.Render_group()
    with pytest.raises(RuntimeError, match=r"^Assertion failed! \(found\)\.$"):
        group.remove(other)


def test_scene_manager_makes_scenes_once(hub):
    manager = hub.get_scene_manager()
    assert not manager.thisown
    scene = manager.get_scene("scenes/credits")
    assert scene.get_scene_id() == "scenes/credits"
    assert list(scene.get_neighbors()) == []
    assert manager.get_loaded_scene_count() == 1
    with pytest.raises(RuntimeError, match=r"^Assertion failed! \(m_loaded_scenes\.count\(scene_id\)==0\)\.$"):
        manager.create_scene("scenes/credits")
    assert gfx_api.Scene_manager.memory_budget(536870912) == 288008874


def test_osd_and_renderer_are_reached_through_static_functions():
    assert gfx_api.OSD.get_width("abc") == 24 and gfx_api.OSD.get_height() == 14
    gfx_api.OSD.enable()
    assert gfx_api.OSD.is_enabled()
    gfx_api.OSD.disable()
    with pytest.raises(RuntimeError, match=r"^Assertion failed! \(m_render != NULL\)\.$"):
        gfx_api.Adventure_render.get_instance()
    assert _gfx_api.OSD_get_height() == 14


def volume_file(direction):
    """A one-cell irradiance volume over (-10..10, -10..10, 0..10) whose
    corners share one sample: L0 of every channel 1, the light direction
    given, shadows keeping half the light."""
    sample = struct.pack("<3f", 0, 0, 0)
    sample += struct.pack("<27f", *([1.0] + [0.0] * 8) * 3)
    sample += struct.pack("<9f", 1, 1, 1, 0.5, 0.5, 0.5, *direction)
    cell = bytes([0]) + bytes(8) + struct.pack("<8I", *[0] * 8)
    cell += b"".join(struct.pack("<3f", 10 if k & 4 else -10, 10 if k & 2 else -10, 10 if k & 1 else 0)
                     for k in range(8))
    return struct.pack("<I", 1) + sample + cell


def test_light_setup_fills_the_vectors_given_and_follows_the_volume(hub, data):
    (data / "s" / "up.irr").write_bytes(volume_file((0, 0, 1)))
    (data / "s" / "short.irr").write_bytes(volume_file((0, 0, 1))[:50])
    (data / "scenes" / "lighting").mkdir(parents=True)
    (data / "scenes" / "lighting" / "scene").write_text("[sprites]\n")
    scene = gfx_api.Adventure_scene("scenes/lighting")
    direction, colour = utils.Vector3(), utils.Vector3()
    scene.get_light_setup(direction, colour, utils.Vector3(0, 0, 5))
    assert (direction.x, direction.y, direction.z) == pytest.approx((0.57735, 0.57735, 0.57735), abs=1e-5)
    assert (colour.x, colour.y, colour.z) == pytest.approx((0.5, 0.5, 0.5))

    scene.load_irradiance("s/up.irr")
    scene.get_light_setup(direction, colour, utils.Vector3(0, 0, 5))
    assert (direction.x, direction.y, direction.z) == pytest.approx((0, 0, 1))
    assert (colour.x, colour.y, colour.z) == pytest.approx((0.5, 0.5, 0.5))
    assert scene.is_irradiance_enabled()

    with pytest.raises(RuntimeError, match="too short for its samples"):
        scene.load_irradiance("s/short.irr")
    scene.get_light_setup(direction, colour, utils.Vector3(0, 0, 5))
    assert direction.x == pytest.approx(0.57735, abs=1e-5)


def test_cameras_are_read_from_gltf_files(tmp_path):
    (tmp_path / "c.gltf").write_text(
        '{"asset": {"version": "2.0"}, "scenes": [{"nodes": [0]}],'
        ' "cameras": [{"type": "perspective", "perspective":'
        ' {"aspectRatio": 2.0, "yfov": 0.5, "znear": 0.25, "zfar": 40}}],'
        ' "nodes": [{"name": "door", "camera": 0, "translation": [1, 2, 3]}]}')
    reader = gfx_api.Granny_camera_reader()
    reader.load_cameras_from_file(str(tmp_path / "c.gltf"))
    assert reader.get_number_of_cameras() == 1
    camera = reader.get_camera_data(0)
    assert camera.name == "door"
    assert (camera.camera_pos.x, camera.camera_pos.y, camera.camera_pos.z) == pytest.approx((100, 300, 200))
    assert (camera.look_vector.x, camera.look_vector.y, camera.look_vector.z) == pytest.approx((0, -1, 0))
    assert camera.frontplane_z == pytest.approx(25) and camera.backplane_z == pytest.approx(4000)
    assert reader.get_camera_data(1) is None
    assert reader.load_cameras_from_file(str(tmp_path / "missing.glb")) is False
    assert reader.get_number_of_cameras() == 1
