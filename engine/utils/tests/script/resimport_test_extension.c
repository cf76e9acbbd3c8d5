/* A minimal extension module for the importer's test of the bin/ folder. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

static PyObject* answer(PyObject* self, PyObject* args)
{
    return PyLong_FromLong(42);
}

static PyMethodDef functions[] = {
    {"answer", answer, METH_NOARGS, "answer() -> 42"},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef module = {
    PyModuleDef_HEAD_INIT, "resimport_test_extension", NULL, -1, functions, NULL, NULL, NULL, NULL,
};

PyMODINIT_FUNC PyInit_resimport_test_extension(void)
{
    return PyModule_Create(&module);
}
