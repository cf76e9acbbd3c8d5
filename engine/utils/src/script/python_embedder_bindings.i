/* The interpreter embedding as scripts see it (class Python_embedder) and
 * the resource importer's module initialiser. Each operation takes the
 * interpreter lock itself. */
%{
#include "script/python_embedder.h"
#include "script/resimport.h"
%}

/* Registering modules is start-up's business. */
%ignore Python_embedder::register_module;

/* run_expression yields a new reference, or none after a logged failure. */
%typemap(out) PyObject* run_expression %{
  $result = $1 ? $1 : SWIG_Py_Void();
%}

%include "script/python_embedder.h"

void initresimport();
