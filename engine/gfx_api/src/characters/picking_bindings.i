/* Picking: the characters under a window point. pick fills a script list
 * with picked_thing objects; the others return the characters themselves
 * (a Characters sequence, nearest first). */
%{
#include "characters/character.h"
#include "characters/picking.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace {

// A picked model as a script object of its most derived wrapped class (a
// Character), unowned.
PyObject* script_model_object(Granny_object* model)
{
    if (!model)
        return SWIG_Py_Void();
    char* name = abi::__cxa_demangle(typeid(*model).name(), nullptr, nullptr, nullptr);
    swig_type_info* type = name ? SWIG_TypeQuery((std::string(name) + " *").c_str()) : nullptr;
    std::free(name);
    if (!type)
        type = SWIG_TypeQuery("Granny_object *");
    return SWIG_NewPointerObj(dynamic_cast<void*>(model), type, 0);
}

} // namespace
%}

%ignore pick_scene_characters;

%typemap(out) Granny_object* granny_object %{
  $result = script_model_object($1);
%}

%include "characters/picking_typemaps.i"

%include "characters/picking.h"
