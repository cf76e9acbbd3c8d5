/* Scenes and what draws them: render groups, texture layers, the on-screen
 * display, sprites and sceneries, scenes and the scene manager, adventure
 * scenes and the adventure renderer. */
%{
#include "adventure_render.h"
#include "adventure_scene.h"
#include "osd.h"
#include "render_group.h"
#include "scene.h"
#include "scene_manager.h"
#include "scenery.h"
#include "sprite.h"
#include "texture_layer.h"
%}

%include <typemaps.i>

/* A colour as a sequence of four numbers. */
%typemap(in) const float colour[4] (float values[4]) {
  if (!PySequence_Check($input) || PySequence_Size($input) != 4) {
    PyErr_SetString(PyExc_TypeError, "a colour is a sequence of four numbers");
    SWIG_fail;
  }
  for (int i = 0; i < 4; ++i) {
    PyObject* item = PySequence_GetItem($input, i);
    values[i] = static_cast<float>(PyFloat_AsDouble(item));
    Py_XDECREF(item);
  }
  if (PyErr_Occurred())
    SWIG_fail;
  $1 = values;
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_FLOAT_ARRAY) const float colour[4] {
  $1 = PySequence_Check($input) && PySequence_Size($input) == 4 ? 1 : 0;
}

/* Render groups hold their members without owning them. Scripts draw
 * groups; renderables are made by engine code (scripts cannot derive them). */
%ignore Render_group::get_items;
%include "render_group.h"

/* Texture layers: a layer added to a list belongs to the list. */
%refusing_constructor(Texture_layer)
%apply float& OUTPUT { float& tu1, float& tv1, float& tu2, float& tv2 };
%apply SWIGTYPE* DISOWN { Texture_layer* layer };
%template(Texture_layer_list) std::vector<Texture_layer*>;
%include "texture_layer.h"
%clear Texture_layer* layer;
%clear float& tu1, float& tv1, float& tu2, float& tv2;

/* The on-screen display: static operations only. */
%ignore OSD::build_line_vertices;
%ignore OSD::set_clock;
%ignore OSD::reset;
%nodefaultctor OSD;
%include "osd.h"

/* Sprite kinds as module constants Sprite_NAME, and the kind predicates as
 * functions of Sprite. */
%constant int Sprite_UNKNOWN = Sprite_types::UNKNOWN;
%constant int Sprite_BACKGROUND_WITH_Z_BUFFER = Sprite_types::BACKGROUND_WITH_Z_BUFFER;
%constant int Sprite_BACKGROUND_WITHOUT_Z = Sprite_types::BACKGROUND_WITHOUT_Z;
%constant int Sprite_SPRITE_WITH_Z_BUFFER = Sprite_types::SPRITE_WITH_Z_BUFFER;
%constant int Sprite_ALPHA_SPRITE_WITH_Z_BUFFER = Sprite_types::ALPHA_SPRITE_WITH_Z_BUFFER;
%constant int Sprite_ALPHA_SPRITE_WITH_Z_VALUE = Sprite_types::ALPHA_SPRITE_WITH_Z_VALUE;
%constant int Sprite_SPRITE_WITH_Z_VALUE = Sprite_types::SPRITE_WITH_Z_VALUE;
%constant int Sprite_ALPHA_SPRITE_WITHOUT_Z = Sprite_types::ALPHA_SPRITE_WITHOUT_Z;
%constant int Sprite_SPRITE_WITHOUT_Z = Sprite_types::SPRITE_WITHOUT_Z;
%constant int Sprite_ANIMATION = Sprite_types::ANIMATION;

/* The kinds' base is a plain holder of the enumeration and predicates,
 * wrapped through the constants and functions above and below. */
%warnfilter(401) Sprite;
%{
typedef Sprite_types::Sprite_type Sprite_type;
%}
typedef int Sprite_type;
%refusing_constructor(Sprite)
%ignore Sprite::Pending_picture;
%ignore Sprite::get_texture_tile;
%ignore Sprite::get_z_buffer_tile;
%include "sprite.h"
%extend Sprite {
    static bool is_background(int type) { return Sprite_types::is_background(type); }
    static bool sprite_type_has_alpha(int type) { return Sprite_types::sprite_type_has_alpha(type); }
    static bool sprite_type_has_z_buffer(int type) { return Sprite_types::sprite_type_has_z_buffer(type); }
    static bool sprite_type_has_z_value(int type) { return Sprite_types::sprite_type_has_z_value(type); }
    static bool sprite_type_has_no_z(int type) { return Sprite_types::sprite_type_has_no_z(type); }
}

/* A sprite added to a scenery belongs to the scenery. */
%apply SWIGTYPE* DISOWN { Sprite* sprite };
%include "scenery.h"
%clear Sprite* sprite;

/* Scenes belong to the scene manager; a factory's new scene to its caller.
 * Scripts do not derive factories. */
%newobject Scene_factory::create_scene;
%newobject Default_scene_factory::create_scene;
%ignore Scene_manager::set_load_queue;
%ignore Scene_manager::set_physical_memory;
%include "scene.h"
%include "scene_manager.h"

%ignore Adventure_scene::k_memory_demand;
%include "adventure_scene.h"

/* The adventure renderer: one instance, made by the game's renderer. */
%script_precondition(Adventure_render::get_instance, Adventure_render::has_instance(), "m_render != NULL")
%script_precondition(Adventure_render::release, Adventure_render::has_instance(), "m_render != NULL")
%ignore Adventure_render::set_irradiance;
%ignore Adventure_render::draw_quad;
%ignore Adventure_render::get_render_context;
%ignore Adventure_render::depth_to_colour;
%nodefaultctor Adventure_render;
%include "adventure_render.h"
