/* Shared by every script module of the engine: the wrapping conventions that
 * all generated modules follow. Each module's interface file starts with
 *   %module(package="engine", moduleimport="import _NAME") NAME
 *   %include "bindings.swg"
 */

%begin %{
/* Sequences returned by value (Stringvec and its siblings) reach scripts as
 * owned wrapped objects rather than as tuples. */
#define SWIG_PYTHON_EXTRA_NATIVE_CONTAINERS
%}

%{
#include "assertion.h"
#include "script_binding.h"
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
