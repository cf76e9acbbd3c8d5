"""The wrapping conventions every script module follows: flat function
names, argument errors, overload resolution and shared types."""

import importlib

import pytest

from engine import gfx_api, utils


def flat(module_name):
    return importlib.import_module(module_name)


@pytest.mark.parametrize("module_name, names", [
    ("_utils", [
        "new_Event", "delete_Event", "Event_get_type", "Event_get_target", "Event_swigregister",
        "new_Event_target", "Event_target_add_event_listener", "Event_target_remove_event_listener",
        "Event_target_dispatch_event", "new_Event_listener", "Event_listener_handle_event",
        "disown_Event_listener",
        "new_Stringvec", "Stringvec___getitem__", "Stringvec___len__", "Stringvec_iterator",
        "SwigPyIterator_next", "SwigPyIterator_value",
        "System_info_list_files", "System_info_get_time", "new_System_info",
        "Detailed_time_year_get", "Detailed_time_year_set", "new_Detailed_time",
        "string_split", "strip_whitespace", "log_message", "to_radian", "to_degree", "get_dir",
        "calc_rotated_pos", "vector_dot_product", "vector_transform", "vector_multiply", "vector_substract",
        "vector_cross_product", "vector_length", "vector_normalize", "matrix_identity", "matrix_multiply",
        "matrix_invert", "matrix_invert_h", "performance_timer", "initresimport",
        "new_Vector3", "Vector3_transform", "Vector3_normalize", "Vector3_dot", "Vector3_cross", "Vector3_x_set",
        "Vector3_z_get", "new_Vector4", "Vector4_w_get", "new_Matrix", "Matrix_translation", "Matrix_front_vector",
        "Matrix_right_vector", "Matrix_up_vector", "Matrix__11_set", "Matrix__44_get",
        "new_Key_event", "Key_event_get_key_code", "Key_event_get_char", "Key_event_get_key_name",
        "Key_event_is_alt", "Key_event_is_ctrl", "Key_event_is_shift", "new_Mouse_event",
        "Mouse_event_get_button_code", "Mouse_event_get_x", "Mouse_event_get_y", "Mouse_event_get_wheel_delta",
        "Mouse_event_is_double_click",
        "new_Config_file", "Config_file_read_file", "Config_file_read_resource", "Config_file_read_buffer",
        "Config_file_write_file", "Config_file_write_buffer", "Config_file_has_value", "Config_file_get_value",
        "Config_file_get_value_int", "Config_file_get_value_float", "Config_file_get_value_bool",
        "Config_file_set_value", "Config_file_set_comment_section", "Config_file_set_comment_key",
        "Config_file_delete_section", "Config_file_delete_key", "Config_file_get_keys_of_section",
        "Config_file_get_sections", "Config_file_has_section", "delete_Config_file",
        "new_Update_event", "Update_event_get_elapsed_time", "new_Timer_event", "Timer_event_get_timer_id",
        "Timer_event_get_timer_type", "Timers_add_real_timer", "Timers_add_game_timer", "Timers_remove_timer",
        "Timers_get_rest_time", "Timers_get_timer_type", "delete_Timers", "Updateable_update",
        "Update_group_update", "Update_group_add", "Update_group_insert", "Update_group_remove",
        "new_Update_group", "Task_finished", "Task_check_finished", "Task_wait", "Task_set_priority",
        "Task_get_priority", "Task_task", "new_Task_queue", "delete_Task_queue", "Task_queue_add_task",
        "Task_queue_remove_task", "Task_queue_suspend", "Task_queue_resume",
        "new_Curve_float", "Curve_float_get_knot_count", "Curve_float_get_knot_interpolant",
        "Curve_float_get_knot_t", "Curve_float_set_knots", "Curve_float_set_knot_count", "Curve_float_set_knot",
        "Curve_float_get_curve", "Curve_float_set_loop", "new_Curve_vector3", "Curve_vector3_get_curve",
        "Python_embedder_initialize", "Python_embedder_finalize", "Python_embedder_setup_sys_path",
        "Python_embedder_import_modules", "Python_embedder_call_start", "Python_embedder_get_exception_message",
        "Python_embedder_add_sys_path", "Python_embedder_raise_exception", "Python_embedder_get_text",
        "Python_embedder_init_text_db", "Python_embedder_get_rewritable_buffer",
        "Python_embedder_handle_exception", "Python_embedder_run_string", "Python_embedder_run_expression",
        "new_Python_embedder", "new_Characters", "Characters___getitem__",
        "Game_hub_init_instance", "Game_hub_get_instance", "Game_hub_is_initialized", "Game_hub_release",
        "Game_hub_run", "Game_hub_get_render_context", "Game_hub_quit", "Game_hub_get_config",
        "Game_hub_write_config", "Game_hub_init_config", "Game_hub_get_app_data_path", "Game_hub_get_load_queue",
        "Game_hub_get_game_id", "Game_hub_get_update_group", "Game_hub_update", "Game_hub_swigregister",
        "new_Area_map", "delete_Area_map", "Area_map_load_area_file", "Area_map_save_area_file",
        "Area_map_load_area_map", "Area_map_get_as_array", "Area_map_set_from_array", "Area_map_get_element",
        "Area_map_get_mapped_value", "Area_map_set_bounds", "Area_map_get_width", "Area_map_get_height",
        "Area_map_to_internal", "Area_map_to_world", "Area_map_change_mode", "Area_map_fill_section_from_buffer",
        "Area_map_convert_section_to_buffer", "Area_map_find_nearest_point_with_value",
        "new_Heightmap", "delete_Heightmap", "Heightmap_set_min_max", "Heightmap_get_min", "Heightmap_get_max",
        "Heightmap_set_bounds", "Heightmap_load_heightmap", "Heightmap_get_height", "Heightmap_get_sample",
        "Heightmap_get_data", "Heightmap_get_data_width", "Heightmap_get_data_height",
        "new_Heightmap_tool", "delete_Heightmap_tool", "Heightmap_tool_load_heightmap", "Heightmap_tool_set_params",
        "Heightmap_tool_set_params_from_border", "Heightmap_tool_save_heightmap",
    ]),
    ("_gfx_api", [
        "Render_context_create_render_context", "Render_context_init", "Render_context_screenshot",
        "Render_context_set_resolution", "Render_context_get_width", "Render_context_get_height",
        "Render_context_set_fullscreen", "Render_context_set_visible", "Render_context_set_window_title",
        "Render_context_set_window", "Render_context_get_window", "Render_context_process_events",
        "Render_context_set_render_target", "Render_context_get_render_target",
        "Render_context_clear_render_target", "Render_context_set_depth_buffer",
        "Render_context_clear_depth_buffer", "Render_context_begin_render", "Render_context_end_render",
        "Render_context_get_device", "Render_context_create_texture", "Render_context_create_depth_buffer",
        "Render_context_register_effect", "Render_context_get_effect", "Render_context_link_effect",
        "Render_context_get_link_effect", "Render_context_get_vertex_type", "Render_context_has_vertex_type",
        "Render_context_lock_vertices", "Render_context_unlock_vertices", "Render_context_draw_dynamic",
        "Render_context_draw_dynamic_indexed", "Render_context_set_stream_source",
        "Render_context_set_vertex_type", "Render_context_draw_indexed", "Render_context_create_index_buffer",
        "Render_context_create_vertex_buffer", "Render_context_set_cursor", "Render_context_show_cursor",
        "Render_context_context_reset", "Render_context_get_mouse_position", "delete_Render_context",
        "Texture_get_width", "Texture_get_height", "Texture_lock", "Texture_unlock", "delete_Texture",
        "new_Effect_parameter", "delete_Effect_parameter", "Effect_parameter_set_parameter",
        "Effect_parameter_apply", "new_Targets", "Targets___getitem__", "Targets_swigregister",
        "SwigPyIterator_next",
    ]),
    ("_resources_api", [
        "Resources_init_instance", "Resources_get_instance", "Resources_release", "Resources_find_resources",
        "Resources_has_resource", "Resources_get_resource", "Resources_set_preload_cache_size",
        "Resources_add_resource_provider", "Resources_remove_resource_provider", "Resources_swigregister",
        "delete_Resource", "Resource_seek", "Resource_read", "Resource_get_data", "Resource_get_size",
        "Resource_eof", "Resource_set_priority", "Resource_provider_get_revision",
        "Resource_provider_find_resources", "Resource_provider_get_resource", "delete_Resource_provider",
        "new_Filesystem_provider", "delete_Filesystem_provider", "Filesystem_provider_has_resource",
        "new_Archive_provider", "delete_Archive_provider", "Archive_provider_get_revision",
        "SwigPyIterator_next",
    ]),
])
def test_flat_function_names(module_name, names):
    module = flat(module_name)
    missing = [name for name in names if not callable(getattr(module, name, None))]
    assert missing == []


def test_every_script_module_is_importable_with_its_proxy():
    for name in ["utils", "gfx_api", "sfx_api", "resources_api", "xul_embed", "xul_plugin", "tolbek4"]:
        proxy = importlib.import_module("engine." + name)
        assert proxy.__name__ == "engine." + name
        assert flat("_" + name)


@pytest.mark.parametrize("call, error, message", [
    (lambda: utils.string_split(3, ","), TypeError,
     "in method 'string_split', argument 1 of type 'std::string const &'"),
    (lambda: utils.Event_target().add_event_listener("idle", 5), TypeError,
     "in method 'Event_target_add_event_listener', argument 3 of type 'Event_listener *'"),
    (lambda: utils.Event_target().dispatch_event(None), ValueError,
     "invalid null reference in method 'Event_target_dispatch_event', argument 2 of type 'Event &'"),
    (lambda: utils.System_info.time_to_detailed_time(0, None), ValueError,
     "invalid null reference in method 'System_info_time_to_detailed_time', argument 2 of type 'Detailed_time &'"),
    (lambda: utils.Stringvec(1, 2, 3, 4), NotImplementedError,
     "No matching function for overloaded 'new_Stringvec'"),
    (lambda: flat("_utils").Stringvec_resize(utils.Stringvec(), "x"), NotImplementedError,
     "No matching function for overloaded 'Stringvec_resize'"),
])
def test_argument_errors(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert str(raised.value) == message


def test_values_cross_between_script_and_engine_types():
    time = utils.Detailed_time()
    utils.System_info.time_to_detailed_time(0, time)
    assert (time.year, time.month, time.day, time.day_of_week) == (1601, 1, 1, 1)
    assert utils.strip_whitespace("\tkeep \n") == "keep "
    assert isinstance(utils.System_info.get_time(), int)
    assert utils.System_info.get_time() > 2 ** 32  # signed 64-bit values stay whole


def test_objects_cross_between_modules():
    # A sequence of _gfx_api holding values of _utils, handed to _utils.
    targets = gfx_api.Targets([utils.Vector3(1, 2, 3), utils.Vector3(5, 6, 7)])
    assert isinstance(targets[1], utils.Vector3) and targets[1].y == 6
    curve = utils.Curve_vector3()
    curve.set_knots(2, targets, [0.0, 1.0])
    middle = curve.get_curve(0.5)
    assert (middle.x, middle.y, middle.z) == (3, 4, 5)
    assert len(targets[:1]) == 1 and [v.z for v in targets] == [3, 7]


def test_characters_is_an_empty_sequence_until_picking_fills_it():
    characters = utils.Characters()
    assert not characters and len(characters) == 0
