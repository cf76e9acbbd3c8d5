/* The script module _gfx_api and its proxy engine.gfx_api: rendering,
 * scenes, sprites, models, animation trees and particles. */
%module(package="engine", moduleimport="import _gfx_api") gfx_api

%include "script/bindings.swg"
%import "utils.i"

%{
#include "math/math_types.h"
%}

/* The sequence of target positions (a character's view direction targets). */
%template(Targets) std::vector<Vector3>;

%include "device/device_bindings.i"
%include "render/render_bindings.i"
%include "sprites/sprite_bindings.i"
%include "scene/scene_bindings.i"
%include "render/adventure_render_bindings.i"
%include "models/model_bindings.i"
%include "animation/animation_bindings.i"
%include "characters/character_bindings.i"
%include "particles/particle_bindings.i"

/* Update groups belong to _utils; the script interface lists their flat
 * functions under _gfx_api too (particle systems join update groups), so the
 * same functions are entered here and the proxy shares the classes. */
%init %{
  {
    PyObject* utils_module = PyImport_ImportModule("_utils");
    if (utils_module) {
      static const char* const names[] = {
        "Updateable_update", "delete_Updateable", "Updateable_swigregister",
        "Update_group_update", "Update_group_add", "Update_group_insert", "Update_group_remove",
        "new_Update_group", "delete_Update_group", "Update_group_swigregister"};
      for (const char* name : names) {
        PyObject* function = PyObject_GetAttrString(utils_module, name);
        if (function) {
          PyDict_SetItemString(d, name, function);
          Py_DECREF(function);
        }
      }
      Py_DECREF(utils_module);
    }
    PyErr_Clear();
  }
%}
%pythoncode %{
from engine.utils import Updateable, Update_group
%}
