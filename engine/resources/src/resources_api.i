/* The script module _resources_api and its proxy engine.resources_api: the
 * resource registry, resources and their providers. */
%module(package="engine", moduleimport="import _resources_api") resources_api

%include "script/bindings.swg"
%import "utils.i"

%{
#include "archive_provider.h"
#include "filesystem_provider.h"
#include "resources.h"

namespace {

// Exports a resource's bytes read-only to a memoryview and keeps the
// resource's script object alive as long as the view, so that a script
// cannot read the mapping after the resource is gone.
struct Resource_data
{
    PyObject_HEAD
    PyObject* owner;
    const void* data;
    Py_ssize_t size;
};

int resource_data_get_buffer(PyObject* self, Py_buffer* view, int flags)
{
    Resource_data* exporter = reinterpret_cast<Resource_data*>(self);
    return PyBuffer_FillInfo(view, self, const_cast<void*>(exporter->data), exporter->size, 1, flags);
}

void resource_data_dealloc(PyObject* self)
{
    PyTypeObject* type = Py_TYPE(self);
    Py_XDECREF(reinterpret_cast<Resource_data*>(self)->owner);
    type->tp_free(self);
    Py_DECREF(type);
}

PyTypeObject* resource_data_type()
{
    static PyTypeObject* type = nullptr;
    if (!type)
    {
        static PyType_Slot slots[] = {
            {Py_bf_getbuffer, reinterpret_cast<void*>(resource_data_get_buffer)},
            {Py_tp_dealloc, reinterpret_cast<void*>(resource_data_dealloc)},
            {0, nullptr},
        };
        static PyType_Spec type_description = {"_resources_api.Resource_data", sizeof(Resource_data), 0,
                                               Py_TPFLAGS_DEFAULT, slots};
        type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&type_description));
    }
    return type;
}

// A read-only memoryview of `size` bytes at `data` that keeps `owner` alive;
// None for an empty resource.
PyObject* resource_data_view(PyObject* owner, const void* data, int64_t size)
{
    if (!data || size <= 0)
        Py_RETURN_NONE;
    PyTypeObject* type = resource_data_type();
    if (!type)
        return nullptr;
    Resource_data* exporter = PyObject_New(Resource_data, type);
    if (!exporter)
        return nullptr;
    Py_INCREF(owner);
    exporter->owner = owner;
    exporter->data = data;
    exporter->size = static_cast<Py_ssize_t>(size);
    PyObject* view = PyMemoryView_FromObject(reinterpret_cast<PyObject*>(exporter));
    Py_DECREF(exporter);
    return view;
}

} // namespace
%}

/* The registry and its providers hand out resources that belong to the
 * caller. */
%unique_ptr(Resource)

/* get_data: a read-only memoryview of get_size() bytes, or None. */
%typemap(out) const void* get_data %{
  $result = resource_data_view(swig_obj[0], $1, arg1->get_size());
  if (!$result)
    SWIG_fail;
%}

/* read(buffer, count): the buffer is a writable script buffer (bytearray,
 * memoryview, ...) rather than a raw address, and count may not exceed it. */
%ignore Resource::read(void* buffer, size_t count);
%nothread Resource::read;
%extend Resource {
  size_t read(PyObject* buffer, size_t count)
  {
      Py_buffer view;
      if (PyObject_GetBuffer(buffer, &view, PyBUF_WRITABLE) != 0)
          return 0;
      size_t copied = 0;
      if (count > static_cast<size_t>(view.len))
      {
          REFUSE("resource", "cannot read %zu bytes into a buffer of %zd bytes", count, view.len);
      }
      else
      {
          Py_BEGIN_ALLOW_THREADS
          copied = $self->read(view.buf, count);
          Py_END_ALLOW_THREADS
      }
      PyBuffer_Release(&view);
      return copied;
  }
}

/* The registry is reached through get_instance and ended with release. */
%ignore Resources::~Resources;
%ignore Resources::get_resource_providers;
%script_precondition(Resources::init_instance, !Resources::find_instance(), "m_resources == NULL")
%script_precondition(Resources::get_instance, Resources::find_instance(), "m_resources != NULL")
%script_non_null(Resource_provider* provider)
/* The registry never owns its providers: it keeps the script objects of
 * those scripts add (keep_script_object). */
%typemap(ret) void add_resource_provider %{
  keep_script_object(arg2, swig_obj[1]);
%}
%typemap(ret) void remove_resource_provider %{
  release_script_object(arg2);
%}
%refusing_constructor(Archive_provider)

%include "resource.h"
%include "resource_provider.h"
%include "resources.h"
%include "filesystem_provider.h"
%include "archive_provider.h"
