/* What draws over and into scenes: render groups, texture layers and the
 * on-screen display. */
%{
#include "render/osd.h"
#include "render/render_group.h"
#include "render/texture_layer.h"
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
 * groups; renderables are made by engine code (scripts cannot derive them).
 * A group keeps the script objects of the members scripts add (a particle
 * system a script drops stays alive while the group draws it). */
%nodefaultctor Renderable;
%ignore Render_group::get_items;
%typemap(ret) bool Render_group::add, bool Render_group::insert %{
  if (result)
    keep_script_object(arg2, swig_obj[1]);
%}
%typemap(ret) bool Render_group::remove %{
  if (result)
    release_script_object(arg2);
%}
%include "render/render_group.h"
%typemap(ret) bool Render_group::add, bool Render_group::insert, bool Render_group::remove "";

/* Texture layers: a layer added to a list belongs to the list. What is
 * known of a layer's painted texels is the engine's own. */
%refusing_constructor(Texture_layer)
%ignore Texture_layer::set_painted_area;
%ignore Texture_layer::get_drawn_part;
%apply float& OUTPUT { float& tu1, float& tv1, float& tu2, float& tv2 };
%apply SWIGTYPE* DISOWN { Texture_layer* layer };
%template(Texture_layer_list) std::vector<Texture_layer*>;
%include "render/texture_layer.h"
%clear Texture_layer* layer;
%clear float& tu1, float& tv1, float& tu2, float& tv2;

/* The on-screen display: static operations only. */
%ignore OSD::build_line_vertices;
%ignore OSD::set_clock;
%ignore OSD::reset;
%nodefaultctor OSD;
%include "render/osd.h"
