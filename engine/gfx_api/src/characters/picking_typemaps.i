/* pick(x, y, things): `things` is a script list, emptied and filled with
 * picked_thing objects (the script's own) once the engine call returns.
 * Used by _utils and by _gfx_api's pick. */
%typemap(in, numinputs=1) tpicked_things& things (tpicked_things found) %{
  if (!PyList_Check($input)) {
    PyErr_SetString(PyExc_TypeError, "in method '$symname', argument $argnum of type 'list'");
    SWIG_fail;
  }
  $1 = &found;
%}
%typemap(argout) tpicked_things& things %{
  if (PyList_SetSlice($input, 0, PyList_GET_SIZE($input), nullptr) != 0)
    SWIG_fail;
  for (const picked_thing& thing : found$argnum) {
    PyObject* item = SWIG_NewPointerObj(new picked_thing(thing), $descriptor(picked_thing*), SWIG_POINTER_OWN);
    const int appended = PyList_Append($input, item);
    Py_DECREF(item);
    if (appended != 0)
      SWIG_fail;
  }
%}
