/* Shared by every script module of the engine: the wrapping conventions that
 * all generated modules follow. Each module's interface file starts with
 *   %module(package="engine", moduleimport="import _NAME") NAME
 *   %include "bindings.swg"
 */

%begin %{
/* Sequences returned by value (Stringvec and its siblings) reach scripts as
 * owned wrapped objects rather than as tuples. */
#define SWIG_PYTHON_EXTRA_NATIVE_CONTAINERS

/* The runtime marks a proxy class as modified each time it wraps an object
 * in it, which empties the interpreter's attribute cache for the class on
 * every returned object and event handed to a script. Nothing about the
 * class changes there, so the call is dropped; the interpreter's own header
 * comes first so that only the runtime's use is affected. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#define PyType_Modified(type) ((void)(type))
%}

%{
#include "core/assertion.h"
#include "script/script_binding.h"
#include "utils_bindings.h"
%}

/* After the binding runtime: an overloaded call that matches no variant
 * raises NotImplementedError "No matching function for overloaded 'NAME'". */
%header %{
#define SWIG_Python_RaiseOrModifyTypeError(message) raise_no_matching_overload(message)
%}

%include <stdint.i>
%include <std_string.i>
%include <std_vector.i>
%include <std_unique_ptr.i>

/* A pointer and size pair taken from one script buffer (bytes, bytearray,
 * memoryview, ...): the engine sees exactly the buffer's bytes, which stay
 * pinned for the call. The writable form needs a writable buffer. Other
 * parameter names: %apply (const void* buffer, size_t buffer_size) { (const void* data, size_t size) }; */
%typemap(in) (const void* buffer, size_t buffer_size) (Py_buffer view, bool viewed = false) {
  if (PyObject_GetBuffer($input, &view, PyBUF_SIMPLE) != 0)
    SWIG_fail;
  viewed = true;
  $1 = view.buf;
  $2 = static_cast<size_t>(view.len);
}
%typemap(in) (void* buffer, size_t buffer_size) (Py_buffer view, bool viewed = false) {
  if (PyObject_GetBuffer($input, &view, PyBUF_WRITABLE) != 0)
    SWIG_fail;
  viewed = true;
  $1 = view.buf;
  $2 = static_cast<size_t>(view.len);
}
%typemap(freearg) (const void* buffer, size_t buffer_size), (void* buffer, size_t buffer_size) {
  if (viewed$argnum)
    PyBuffer_Release(&view$argnum);
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_VOIDPTR) (const void* buffer, size_t buffer_size),
                                                       (void* buffer, size_t buffer_size) {
  $1 = PyObject_CheckBuffer($input) ? 1 : 0;
}

/* Every call from a script into the engine: refusals logged during the call
 * and script errors raised by event handlers that the engine called become
 * the caller's exception; nothing the engine throws crosses into the
 * interpreter. The interpreter lock is released around the engine call
 * itself (the module is generated with -threads). */
%exception %{
  {
    Script_call_scope script_call;
    try {
      $action
    } catch (const std::exception& error) {
      script_call.fail(error.what());
      SWIG_fail;
    }
    if (!script_call.finish())
      SWIG_fail;
  }
%}

/* For a class whose constructor may refuse (it logs and leaves a half-made
 * object): the object is deleted again and the script gets the exception.
 * Use before the class's declaration: %refusing_constructor(Config_file) */
%define %refusing_constructor(CLASS)
%exception CLASS::CLASS %{
  {
    Script_call_scope script_call;
    try {
      $action
    } catch (const std::exception& error) {
      script_call.fail(error.what());
      SWIG_fail;
    }
    if (!script_call.finish()) {
      delete result;
      SWIG_fail;
    }
  }
%}
%enddef

/* For an engine operation that asserts a state scripts can get wrong (a
 * singleton created twice, used before it exists): the wrapper checks first
 * and refuses with the assertion's own text instead of ending the game.
 *   %script_precondition(Resources::get_instance, Resources::find_instance(), "m_resources != NULL") */
%define %script_precondition(FUNCTION, CONDITION, EXPRESSION)
%exception FUNCTION %{
  {
    Script_call_scope script_call;
    if (!(CONDITION)) {
      refuse_script_call(EXPRESSION);
      SWIG_fail;
    }
    try {
      $action
    } catch (const std::exception& error) {
      script_call.fail(error.what());
      SWIG_fail;
    }
    if (!script_call.finish())
      SWIG_fail;
  }
%}
%enddef

/* A pointer argument that must not be None (the engine asserts it):
 *   %script_non_null(Event_listener* listener) */
%define %script_non_null(PARAMETER)
%typemap(check) PARAMETER %{
  if (!$1) {
    refuse_script_call("$1_name");
    SWIG_fail;
  }
%}
%enddef

/* For an engine call that runs the game's loop and returns when the game
 * ends: see Engine_loop_scope.   %engine_loop(Game_hub::run) */
%define %engine_loop(FUNCTION)
%exception FUNCTION %{
  {
    Engine_loop_scope engine_loop;
    try {
      $action
    } catch (const std::exception& error) {
      if (!PyErr_Occurred())
        PyErr_SetString(PyExc_RuntimeError, error.what());
      SWIG_fail;
    }
  }
%}
%enddef
