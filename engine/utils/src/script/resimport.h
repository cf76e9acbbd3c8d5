#pragma once

struct _object;
typedef struct _object PyObject;

// The module `resimport`: the importer that reads script modules through the
// resource registry. Built into the interpreter by Python_embedder.
extern "C" PyObject* PyInit_resimport();

// Creates the module `resimport` and enters it in sys.modules, unless it is
// there already; for interpreters that the engine did not start itself. The
// caller holds the interpreter lock.
extern "C" void initresimport();
