"""Particle systems from scripts: the flat names and constants, refusals
as exceptions, the emitter's out-parameters, and the groups keeping what a
script added."""

import gc
import os

import _gfx_api
import pytest

from engine import gfx_api, resources_api, utils

GAME_FOLDER = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "game")


def constant(value):
    curve = utils.Curve_float()
    curve.set_knots(1, [value], [0.0])
    return curve


@pytest.fixture
def hub(tmp_path):
    registry = resources_api.Resources.find_instance() or resources_api.Resources.init_instance(False)
    provider = resources_api.Filesystem_provider(os.path.abspath(GAME_FOLDER))
    registry.add_resource_provider(provider)
    previous = os.environ.get("XDG_DATA_HOME")
    os.environ["XDG_DATA_HOME"] = str(tmp_path)
    created = utils.Game_hub.init_instance("particle_test", gfx_api.Host_window(), False)
    yield created
    utils.Game_hub.release()
    registry.remove_resource_provider(provider)
    os.environ["XDG_DATA_HOME"] = previous or ""


def test_flat_names_and_constants():
    for name in ("new_Particle_system", "delete_Particle_system", "Particle_system_set_emitter",
                 "Particle_system_get_emitter", "Particle_system_set_emitting_rate",
                 "Particle_system_bind_emitter_to_object", "Particle_system_set_particle_type",
                 "Particle_system_get_particle_type", "Particle_system_set_initial_velocity",
                 "Particle_system_set_initial_size", "Particle_system_set_particle_lifetime",
                 "Particle_system_set_particle_trail", "Particle_system_add_force",
                 "Particle_system_set_force_constant", "Particle_system_set_force_strength_from_lifetime",
                 "Particle_system_set_force_collision_plane", "Particle_system_set_force_drag",
                 "Particle_system_set_force_heat_rotation", "Particle_system_set_force_orientation_from_movement",
                 "Particle_system_remove_force", "Particle_system_set_effect", "Particle_system_get_effect_parameter",
                 "Particle_system_set_random_texcoord", "Particle_system_swigregister",
                 "Updateable_update", "delete_Updateable", "Updateable_swigregister", "Update_group_update",
                 "Update_group_add", "Update_group_insert", "Update_group_remove", "new_Update_group",
                 "delete_Update_group", "Update_group_swigregister", "Renderable_render", "Render_group_add"):
        assert hasattr(_gfx_api, name), name
    expected = {"EMITTER_ELLIPSE": 0, "EMITTER_BOX": 1, "PARTICLE_QUAD": 0, "PARTICLE_OBJECT": 1,
                "PARTICLE_TRAIL": 2, "CONSTANT": 0, "STRENGTH_FROM_LIFETIME": 1, "COLLISION_PLANE": 2,
                "DRAG": 3, "HEAT_ROTATION": 4, "ORIENTATION_FROM_MOVEMENT": 5}
    for name, value in expected.items():
        assert getattr(_gfx_api, "Particle_system_" + name) == value
    assert gfx_api.Update_group is utils.Update_group


def test_forces_emitter_and_refusals():
    system = gfx_api.Particle_system()
    assert [system.add_force() for _ in range(3)] == [0, 1, 2]
    system.remove_force(1)
    assert system.add_force() == 3
    with pytest.raises(RuntimeError, match=r"^Assertion failed! \(found\)\.$"):
        system.remove_force(1)
    with pytest.raises(RuntimeError, match=r"^Assertion failed! \(force\)\.$"):
        system.set_force_drag(42, 1.0)
    with pytest.raises(RuntimeError, match=r"^Assertion failed! \(m_particle_type == PARTICLE_TRAIL\)\.$"):
        system.set_particle_trail(4, 0.5)
    system.set_force_constant(0, 2.0, utils.Vector3(0, 0, 1))
    system.set_force_strength_from_lifetime(2, constant(1.0), utils.Vector3(1, 0, 0))
    system.set_force_collision_plane(3, utils.Vector3(0, 0, 1), 100.0, True)
    system.set_force_heat_rotation(system.add_force(), 1.0, 10.0)
    system.set_force_orientation_from_movement(system.add_force())

    placement = utils.Matrix()
    placement._41 = 12.0
    system.set_emitter(_gfx_api.Particle_system_EMITTER_BOX, placement)
    out = utils.Matrix()
    assert system.get_emitter(out) == _gfx_api.Particle_system_EMITTER_BOX
    assert out._41 == 12.0
    emitter_type, matrix = system.get_emitter()
    assert emitter_type == _gfx_api.Particle_system_EMITTER_BOX and matrix._41 == 12.0 and matrix.thisown
    assert system.get_particle_type() == _gfx_api.Particle_system_PARTICLE_QUAD
    system.set_particle_type(_gfx_api.Particle_system_PARTICLE_TRAIL)
    system.set_particle_trail(4, 0.5)
    assert system.get_particle_type() == _gfx_api.Particle_system_PARTICLE_TRAIL
    with pytest.raises(RuntimeError):
        system.set_particle_lifetime(-1.0)
    with pytest.raises(RuntimeError, match=r"m_effect"):
        system.get_effect_parameter()


def test_seeded_emission_through_the_hubs_groups(hub):
    system = gfx_api.Particle_system()
    system.set_random_seed(3)
    system.set_emitting_rate(constant(50.0))
    system.set_initial_size(constant(5.0))
    system.set_effect(hub.get_render_context().get_effect("particles_additive"))
    system.get_effect_parameter().set_parameter("p_texture", "graphics/particles/flame.dds")
    hub.get_update_group().add(system)
    hub.get_render_group().add(system)
    # The groups keep the script object: dropping ours leaves the system
    # alive for them.
    del system
    gc.collect()
    for _ in range(17):
        hub.update(0.02)
    context = hub.get_render_context()
    context.begin_render()
    hub.render(context)
    context.end_render()


def test_binding_needs_a_bone_of_the_model_and_none_unbinds():
    system = gfx_api.Particle_system()
    # A model object with no model loaded has no bones.
    with pytest.raises(RuntimeError):
        system.bind_emitter_to_object(gfx_api.Granny_object(), 0)
    assert system.bind_emitter_to_object(None, 0)
