"""Models, the model cache, animation trees and the model check from
scripts: the names scripts see, which objects they own, node kinds handed
back as their own classes, and refusals as exceptions."""

import math
import os
import shutil

import _gfx_api
import pytest

from engine import gfx_api, resources_api, utils

HERE = os.path.dirname(__file__)
GAME_FOLDER = os.path.join(HERE, "..", "..", "..", "..", "game")
GLTF_FOLDER = os.path.join(HERE, "..", "data", "gltf")

FLAT_NAMES = {
    "Animation": "get_animation_length",
    "Animation_manager": "get_instance get_animation",
    "Granny_object": "load_granny_file render get_transform set_transform get_model_z get_skeleton update "
                     "get_track_mask list_track_masks set_direction get_direction set_position get_x get_y "
                     "set_z_offset get_z_offset set_z_absolute get_z_absolute get_animation_tree rotate set_scale "
                     "get_scale get_bone_index get_bone_transform set_visible get_visible set_enable_shadow "
                     "get_enable_shadow set_block_routing get_block_routing reset get_resource_id get_bounding_box",
    "Anim_tree": "set_root get_root get_node has_node rotate is_rotating is_fading cancel_fades get_object",
    "Anim_tree_node": "set_weight get_weight add_node remove_node fade_in fade_out cancel_fades get_animation_tree "
                      "get_granny_object get_node_name get_type get_child_count get_child",
    "Anim_tree_blend": "add_node remove_node set_max_weight get_type get_child_count get_child",
    "Anim_tree_crossfade": "add_node remove_node get_type get_child_count get_child",
    "Anim_tree_animation": "add_node remove_node set_animation_speed get_animation get_animation_move_distance "
                           "set_relative_progress get_relative_progress set_looping get_type get_child_count "
                           "get_child",
    "Anim_tree_crossfade_subtree": "add_node remove_node get_type add_animation_to_list build_sub_tree "
                                   "remove_animation get_count_animation_nodes get_animation_node "
                                   "get_deepest_crossfade",
    "Anim_tree_view_direction": "add_node remove_node get_child_count get_child get_type set_eye_animations "
                                "set_head_animations set_eye_bone set_direction_bone set_targets",
    "Granny_sanity_check_report": "get_error_code get_error_param get_error_param_count add_error_param",
    "Granny_sanity_check": "load_granny_file load_granny_animation_file get_error get_error_count clear_errors",
}
CONSTRUCTED = ["Granny_object", "Anim_tree_blend", "Anim_tree_crossfade", "Anim_tree_animation",
               "Anim_tree_crossfade_subtree", "Anim_tree_view_direction", "Granny_sanity_check_report",
               "Granny_sanity_check"]


@pytest.fixture
def registry():
    existing = resources_api.Resources.find_instance()
    return existing if existing else resources_api.Resources.init_instance(False)


@pytest.fixture
def hub(registry, tmp_path):
    shutil.copy(os.path.join(GLTF_FOLDER, "Fox.glb"), tmp_path / "fox.glb")
    game = resources_api.Filesystem_provider(os.path.abspath(GAME_FOLDER))
    models = resources_api.Filesystem_provider(str(tmp_path))
    registry.add_resource_provider(game)
    registry.add_resource_provider(models)
    created = utils.Game_hub.init_instance("model_script_test", gfx_api.Host_window(), False)
    yield tmp_path
    utils.Game_hub.release()
    registry.remove_resource_provider(models)
    registry.remove_resource_provider(game)


@pytest.fixture
def fox(hub):
    model = gfx_api.Granny_object()
    assert model.load_granny_file("fox.glb")
    return model


def test_every_flat_function_and_constant_is_there():
    for cls, methods in FLAT_NAMES.items():
        for method in methods.split():
            assert hasattr(_gfx_api, cls + "_" + method), cls + "_" + method
        assert hasattr(_gfx_api, cls + "_swigregister")
    for cls in CONSTRUCTED:
        assert hasattr(_gfx_api, "new_" + cls)
    for cls in ("Granny_object", "Granny_sanity_check", "Granny_sanity_check_report"):
        assert hasattr(_gfx_api, "delete_" + cls)
    # Nodes belong to their tree: scripts delete none.
    for cls in ("Anim_tree_blend", "Anim_tree_animation", "Anim_tree_node", "Anim_tree", "Animation"):
        assert not hasattr(_gfx_api, "delete_" + cls)
    assert (gfx_api.ANIM_TREE_ANIMATION, gfx_api.ANIM_TREE_CROSSFADE, gfx_api.ANIM_TREE_BLEND,
            gfx_api.ANIM_TREE_CROSSFADE_SUBTREE, gfx_api.ANIM_TREE_VIEW_DIRECTION) == (0, 1, 2, 3, 4)


def test_the_cache_holds_files_and_their_clips(hub):
    manager = gfx_api.Animation_manager.get_instance()
    survey = manager.get_animation("fox.glb")
    walk = manager.get_animation("fox.glb#Walk")
    assert survey.get_animation_length() == pytest.approx(3.4167, abs=1e-4)
    assert walk.get_animation_length() == pytest.approx(0.7083, abs=1e-4)
    assert manager.get_animation("fox.glb#Walk").this == walk.this
    assert not walk.thisown
    with pytest.raises(RuntimeError, match="has no clip \"Dance\""):
        manager.get_animation("fox.glb#Dance")
    with pytest.raises(RuntimeError, match=r"Assertion failed! \(m_animation != 0\)"):
        manager.get_animation("missing.glb")


def test_a_model_is_placed_turned_and_scaled(fox):
    assert fox.get_resource_id() == "fox.glb"
    assert fox.set_scale(0.01)
    fox.set_direction(math.pi / 2)
    m = fox.get_transform()
    assert (m._11, m._12, m._21, m._22, m._33) == pytest.approx((0, 0.01, 0.01, 0, 0.01), abs=1e-7)
    assert fox.get_direction() == pytest.approx(math.pi / 2)
    fox.set_z_offset(2.0)
    fox.set_position(10.0, 20.0)
    assert (fox.get_x(), fox.get_y(), fox.get_z_absolute()) == (10.0, 20.0, 2.0)
    out = utils.Matrix()
    fox.get_transform(out)
    assert out._41 == 10.0
    placed = utils.Matrix()
    placed._41 = 5.0
    fox.set_transform(placed)
    assert fox.get_x() == 5.0
    with pytest.raises(RuntimeError, match=r"scale > 0"):
        fox.set_scale(0.0)
    for flag in ("visible", "enable_shadow", "block_routing"):
        assert getattr(fox, "get_" + flag)()
        getattr(fox, "set_" + flag)(False)
        assert not getattr(fox, "get_" + flag)()


def test_bones_and_the_box_fill_the_scripts_objects(fox):
    head = fox.get_bone_index("b_Head_05")
    assert head > 0
    assert fox.get_bone_index("tail") == -1
    bone = utils.Matrix()
    assert fox.get_bone_transform(head, bone)
    assert bone._43 > 0
    with pytest.raises(RuntimeError):
        fox.get_bone_transform(1000, bone)
    low, high = utils.Vector3(1e9, 1e9, 1e9), utils.Vector3(-1e9, -1e9, -1e9)
    fox.get_bounding_box(low, high)
    assert high.z > low.z and high.x > low.x
    assert fox.get_skeleton() is not None
    assert list(fox.list_track_masks()) == []
    assert fox.get_track_mask("Head") is None
    with pytest.raises(RuntimeError, match=r"!m_animation_tree"):
        fox.load_granny_file("fox.glb")


def test_trees_are_built_from_script_made_nodes_that_the_tree_owns(fox):
    manager = gfx_api.Animation_manager.get_instance()
    tree = fox.get_animation_tree()
    assert tree.get_object().get_resource_id() == "fox.glb"
    blend = gfx_api.Anim_tree_blend(tree, "move")
    walk = gfx_api.Anim_tree_animation(tree, "walk", manager.get_animation("fox.glb#Walk"))
    run = gfx_api.Anim_tree_animation(tree, "run", manager.get_animation("fox.glb#Run"))
    assert not blend.thisown and not walk.thisown
    assert blend.add_node(walk) and blend.add_node(run)
    tree.set_root(blend)
    del blend, walk, run
    move = tree.get_node("move")
    assert isinstance(move, gfx_api.Anim_tree_blend)
    assert move.get_type() == gfx_api.ANIM_TREE_BLEND
    assert isinstance(move.get_child(0), gfx_api.Anim_tree_animation)
    assert isinstance(tree.get_root(), gfx_api.Anim_tree_blend)
    assert move.get_child(1).get_animation().get_animation_length() == pytest.approx(1.1583, abs=1e-4)
    move.get_child(0).fade_in(0.5)
    assert tree.is_fading()
    start = utils.cvar.g_game_time
    for _ in range(30):
        utils.cvar.g_game_time += 0.02
        fox.update(0.02)
    assert tree.get_node("walk").get_weight() == pytest.approx(1.0)
    assert not tree.is_fading()
    move.set_max_weight(0.25)
    assert tree.get_node("walk").get_weight() == pytest.approx(0.25)
    assert tree.get_node("walk").get_granny_object().get_resource_id() == "fox.glb"
    assert tree.get_node("walk").get_animation_tree().has_node("run")
    utils.cvar.g_game_time = start

    subtree = gfx_api.Anim_tree_crossfade_subtree(tree, "gaits")
    subtree.add_animation_to_list(manager.get_animation("fox.glb#Walk"), "w")
    subtree.add_animation_to_list(manager.get_animation("fox.glb#Run"), "r")
    assert subtree.build_sub_tree(False)
    assert subtree.get_count_animation_nodes() == 2
    assert isinstance(subtree.get_animation_node(0), gfx_api.Anim_tree_animation)
    assert isinstance(subtree.get_deepest_crossfade(), gfx_api.Anim_tree_crossfade_subtree)
    view = gfx_api.Anim_tree_view_direction(tree, "view")
    view.set_targets(gfx_api.Targets([utils.Vector3(0, 0, 100)]))
    view.set_targets([utils.Vector3(1, 2, 3)])
    assert view.set_eye_bone("b_Head_05")


def test_structural_mistakes_raise(fox):
    manager = gfx_api.Animation_manager.get_instance()
    tree = fox.get_animation_tree()
    leaf = gfx_api.Anim_tree_animation(tree, "leaf", manager.get_animation("fox.glb#Walk"))
    with pytest.raises(RuntimeError, match="allows no child nodes"):
        leaf.add_node(gfx_api.Anim_tree_blend(tree, ""))
    with pytest.raises(RuntimeError, match=r"m_nodes.find"):
        gfx_api.Anim_tree_blend(tree, "leaf")
    with pytest.raises(RuntimeError, match=r"found != m_nodes.end\(\)"):
        tree.get_node("nothing")
    with pytest.raises(RuntimeError, match=r"progress >= 0.0"):
        leaf.set_relative_progress(1.2)
    fade = gfx_api.Anim_tree_crossfade(tree, "fade", None)
    fade.add_node(gfx_api.Anim_tree_blend(tree, ""))
    fade.add_node(gfx_api.Anim_tree_blend(tree, ""))
    with pytest.raises(RuntimeError, match=r"ChildrenCount"):
        fade.add_node(gfx_api.Anim_tree_blend(tree, ""))
    with pytest.raises(RuntimeError, match=r"Assertion failed! \(false\)\."):
        gfx_api.Anim_tree_crossfade_subtree(tree, "sub").remove_animation("x")
    with pytest.raises(RuntimeError, match=r"m_bone_index != -1"):
        gfx_api.Anim_tree_view_direction(tree, "eyes").set_eye_bone("nose")
    with pytest.raises(RuntimeError):
        gfx_api.Anim_tree_animation(tree, "none", None)
    assert not tree.has_node("none")


def test_the_model_check_reports_in_script_objects(hub):
    check = gfx_api.Granny_sanity_check()
    assert not check.load_granny_file(str(hub / "fox.glb"))
    assert check.get_error_count() == 1
    report = check.get_error(0)
    assert report.thisown
    assert report.get_error_code() == 6
    assert report.get_error_param_count() == 0
    with pytest.raises(RuntimeError):
        check.get_error(1)
    assert not check.load_granny_file(str(hub / "missing.glb"))
    assert check.get_error(0).get_error_code() == 1
    assert not check.load_granny_animation_file("fox.glb")
    codes = [check.get_error(i).get_error_code() for i in range(check.get_error_count())]
    assert codes == [1, 14, 15, 16]
    assert check.get_error(1).get_error_param(0) == "fox.glb"
    check.clear_errors()
    assert check.get_error_count() == 0
    made = gfx_api.Granny_sanity_check_report(8)
    made.add_error_param("a.dds")
    assert (made.get_error_code(), made.get_error_param(0)) == (8, "a.dds")
    with pytest.raises(RuntimeError):
        made.get_error_param(1)
