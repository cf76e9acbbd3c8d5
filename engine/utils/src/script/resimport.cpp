/*
 * Lets Python import statements find packages, source modules and extension modules through the
 * engine's resource registry. A `resimporter` object is built from a sys.path entry
 * "resimporter:dir", and its init keeps dir in two spellings. `find_spec` runs the search order
 * through `find_module` and hands the hit to `make_spec`. The spec's loader is the importer
 * itself, except for `.so` hits, which get an ExtensionFileLoader. `exec_module` then reads the
 * text with `read_source`, compiles it and runs it in the module's dict. ResImportError,
 * ModuleSpec and ExtensionFileLoader are fetched once in `PyInit_resimport` and kept in the module
 * state, which every importer reaches through its heap type.
 */
#include "script/resimport.h"

#include "resources.h"
#include "script/script_lock.h"

#include <cstring>
#include <new>
#include <string>

namespace {

// Module docstring, handed to the interpreter through `k_module_def`.
const char* const k_doc =
    "resimport provides support for importing Python modules from the resource\n"
    "manager.\n"
    "\n"
    "It holds two objects:\n"
    "- resimporter, the importer type. It is built from a sys.path entry of the\n"
    "  form 'resimporter:path', where path is a resource directory such as\n"
    "  'python' or 'python/python_lib', and finds packages (path/NAME/__init__.py),\n"
    "  modules (path/NAME.py) and extension modules (bin/NAME.so, loaded from the\n"
    "  file system) through the resource registry. The engine installs it in\n"
    "  sys.path_hooks, so plain import statements use it.\n"
    "- ResImportError, the exception it raises, derived from ImportError.\n"
    "\n"
    "read_resource(id) -> bytes returns the whole content of a resource.";

// Compared against the text before the first colon of a path entry; must equal it exactly.
const char* const k_marker = "resimporter";
// Prefixed to `__file__`, spec origins and package path entries, so that they name resources the
// way sys.path entries do.
const char* const k_path_scheme = "resimporter:";

// Module paths stay below this length, as resource ids of old archives do.
const size_t k_max_path = 256;

enum class Module_kind
{
    // Left in a `Found_module` when no search entry exists; lookups then answer None instead of
    // failing.
    none,
    package,
    source,
    extension
};

// Tried in this order; the first that exists wins, so a package shadows a
// module of the same name.
struct Search_entry
{
    const char* suffix;
    Module_kind kind;
};
const Search_entry k_search_order[] = {
    {"/__init__.py", Module_kind::package},
    {".py", Module_kind::source},
    {".so", Module_kind::extension},
};

struct Found_module
{
    Module_kind kind = Module_kind::none;
    std::string path;
};

// Per-module state, allocated zeroed by the interpreter because `k_module_def` gives its size.
// Each field is an owned reference, set in `PyInit_resimport` and dropped by `module_clear`.
struct Module_state
{
    PyObject* import_error;
    PyObject* module_spec;
    PyObject* extension_loader;
};

struct Importer
{
    // Must stay first, so the casts between PyObject* and Importer* in `as_importer` stay valid.
    PyObject_HEAD
    // The resource directory with "\" separators and a trailing "\", as the
    // path entry gave it; empty for the root.
    std::string prefix;
    // The same directory as a resource id prefix: "/" separators, no leading "./".
    std::string directory;
};

Module_state* type_state(PyObject* self)
{
    // Works only because the type is created with `PyType_FromModuleAndSpec`, which ties it to its
    // module.
    return static_cast<Module_state*>(PyType_GetModuleState(Py_TYPE(self)));
}

Importer* as_importer(PyObject* self)
{
    return reinterpret_cast<Importer*>(self);
}

// The registry, or an import error when there is none (an interpreter that
// outlives the game's data).
Resources* registry(Module_state* state)
{
    // Queried on every call, not cached, since the registry can come and go while the interpreter
    // lives.
    Resources* resources = Resources::find_instance();
    if (!resources)
        PyErr_SetString(state->import_error, "no resource registry");
    return resources;
}

std::string last_component(const std::string& fullname)
{
    const size_t dot = fullname.rfind('.');
    return dot == std::string::npos ? fullname : fullname.substr(dot + 1);
}

// Looks the module up through the search order. Returns false with an
// exception set when the lookup itself fails.
bool find_module(PyObject* self, const std::string& fullname, Found_module& found)
{
    Importer* importer = as_importer(self);
    Module_state* state = type_state(self);
    // Only the last component is searched: an importer for a package's directory serves its
    // submodules. So "pkg.foo" is looked up as "foo".
    const std::string name = last_component(fullname);
    if (importer->prefix.size() + name.size() + 13 >= k_max_path)
    {
        PyErr_SetString(state->import_error, "path too long");
        return false;
    }
    // Reset first, so a hit left over from an earlier call cannot leak into a miss.
    found = Found_module();
    // Without a registry there is nothing here; the other path entries
    // still serve the system library.
    Resources* resources = Resources::find_instance();
    if (!resources)
        return true;
    for (const Search_entry& entry : k_search_order)
    {
        // With directory "python/" and name "foo", the tries are "python/foo/__init__.py",
        // "python/foo.py", then "bin/foo.so". Extensions always come from "bin/", whatever the
        // importer's directory.
        std::string path = entry.kind == Module_kind::extension ? "bin/" + name + entry.suffix
                                                                 : importer->directory + name + entry.suffix;
        if (resources->has_resource(path))
        {
            found.kind = entry.kind;
            found.path = std::move(path);
            return true;
        }
    }
    return true;
}

// Like `find_module`, but a miss becomes a ResImportError. Used by the calls that need a module to
// exist: exec_module's fallback, load_module, get_source and is_package.
bool find_existing_module(PyObject* self, const std::string& fullname, Found_module& found)
{
    if (!find_module(self, fullname, found))
        return false;
    if (found.kind != Module_kind::none)
        return true;
    PyErr_Format(type_state(self)->import_error, "can't find module '%s'", fullname.c_str());
    return false;
}

// The source text with every "\r\n" and lone "\r" turned into "\n" and a
// final "\n" added, so that any line-end convention compiles.
bool read_source(PyObject* self, const std::string& path, std::string& source)
{
    Module_state* state = type_state(self);
    Resources* resources = registry(state);
    // `registry` has already set an error when it returns null, so the check below keeps that
    // message.
    std::unique_ptr<Resource> resource = resources ? resources->get_resource(path) : nullptr;
    if (!resource)
    {
        if (!PyErr_Occurred())
            PyErr_Format(state->import_error, "can't read resource %s", path.c_str());
        return false;
    }
    const char* data = static_cast<const char*>(resource->get_data());
    // A resource without data counts as empty. An empty text compiles as just "\n".
    const size_t size = data ? static_cast<size_t>(resource->get_size()) : 0;
    // Compilation takes a NUL-terminated C string, so an embedded zero byte would silently cut the
    // source; it is rejected up front.
    if (std::memchr(data ? data : "", '\0', size))
    {
        PyErr_Format(PyExc_ValueError, "source code string cannot contain null bytes: %s", path.c_str());
        return false;
    }
    try
    {
        source.clear();
        source.reserve(size + 1);
        for (size_t i = 0; i < size; ++i)
        {
            if (data[i] != '\r')
                source += data[i];
            else
            {
                source += '\n';
                if (i + 1 < size && data[i + 1] == '\n')
                    ++i;
            }
        }
        source += '\n';
    }
    catch (const std::bad_alloc&)
    {
        PyErr_SetString(PyExc_MemoryError, "resimport: no memory to allocate source buffer");
        return false;
    }
    return true;
}

bool utf8_argument(PyObject* object, std::string& text)
{
    Py_ssize_t size = 0;
    // The UTF-8 buffer belongs to the str object, so it is copied out with its explicit size;
    // fails with the interpreter's error for a non-str or unencodable value.
    const char* utf8 = PyUnicode_AsUTF8AndSize(object, &size);
    if (!utf8)
        return false;
    text.assign(utf8, static_cast<size_t>(size));
    return true;
}

PyObject* importer_new(PyTypeObject* type, PyObject*, PyObject*)
{
    // `tp_alloc` only zero-fills, so the two std::string members must be constructed in place
    // before any use.
    PyObject* self = type->tp_alloc(type, 0);
    if (self)
    {
        new (&as_importer(self)->prefix) std::string();
        new (&as_importer(self)->directory) std::string();
    }
    return self;
}

void importer_dealloc(PyObject* self)
{
    PyTypeObject* type = Py_TYPE(self);
    using std::string;
    // The strings are destroyed by hand, mirroring `importer_new`. Instances of a heap type hold a
    // reference to their type, released last after the memory is freed.
    as_importer(self)->prefix.~string();
    as_importer(self)->directory.~string();
    type->tp_free(self);
    Py_DECREF(type);
}

int importer_init(PyObject* self, PyObject* args, PyObject*)
{
    Module_state* state = type_state(self);
    PyObject* path_object = nullptr;
    // "U" accepts only str, so bytes entries fail here.
    if (!PyArg_ParseTuple(args, "U:resimporter", &path_object))
        return -1;
    const Py_ssize_t length = PyUnicode_GetLength(path_object);
    if (length == 0)
    {
        PyErr_SetString(state->import_error, "resource path is empty");
        return -1;
    }
    if (length >= static_cast<Py_ssize_t>(k_max_path))
    {
        PyErr_SetString(state->import_error, "resource path too long");
        return -1;
    }
    std::string path;
    if (!utf8_argument(path_object, path))
        return -1;
    // Both separators are accepted. "resimporter:python/python_lib" becomes
    // "resimporter:python\python_lib" before the marker check.
    for (char& c : path)
        if (c == '/')
            c = '\\';

    const size_t colon = path.find(':');
    // The text before the first colon must be exactly "resimporter". Any other entry fails, so the
    // path-hook machinery moves on to the next hook.
    if (colon == std::string::npos || path.compare(0, colon, k_marker) != 0 || colon != std::strlen(k_marker))
    {
        PyErr_SetString(state->import_error, "not a managed resource");
        return -1;
    }
    std::string directory = path.substr(colon + 1);
    Importer* importer = as_importer(self);
    // For "python\python_lib", prefix becomes "python\python_lib\". An empty directory
    // ("resimporter:") stays empty and means the registry root.
    importer->prefix = directory.empty() ? directory : directory + '\\';
    for (char& c : directory)
        if (c == '\\')
            c = '/';
    // "./python" is stored as "python/", matching how resource ids are written.
    if (directory.compare(0, 2, "./") == 0)
        directory.erase(0, 2);
    importer->directory = directory.empty() ? directory : directory + '/';
    return 0;
}

PyObject* importer_repr(PyObject* self)
{
    const std::string& prefix = as_importer(self)->prefix;
    if (prefix.empty())
        return PyUnicode_FromString("<resimporter object>");
    // The prefix is capped at 150 bytes in the repr.
    return PyUnicode_FromFormat("<resimporter object \"%.150s\">", prefix.c_str());
}

PyObject* make_spec(PyObject* self, const std::string& fullname, const Found_module& found)
{
    Module_state* state = type_state(self);
    // Both strings are made up front, so either failure returns null with the interpreter's error
    // set.
    Script_ref name(PyUnicode_FromStringAndSize(fullname.data(), static_cast<Py_ssize_t>(fullname.size())));
    Script_ref path(PyUnicode_FromStringAndSize(found.path.data(), static_cast<Py_ssize_t>(found.path.size())));
    if (!name || !path)
        return nullptr;

    if (found.kind == Module_kind::extension)
    {
        // Extensions are shared objects that only the system loader can
        // load, from the file system path relative to the working directory.
        Script_ref loader(PyObject_CallFunctionObjArgs(state->extension_loader, name.get(), path.get(), nullptr));
        Script_ref spec(loader ? PyObject_CallFunctionObjArgs(state->module_spec, name.get(), loader.get(), nullptr)
                               : nullptr);
        if (!spec || PyObject_SetAttrString(spec.get(), "origin", path.get()) != 0 ||
            PyObject_SetAttrString(spec.get(), "has_location", Py_True) != 0)
            return nullptr;
        return spec.release();
    }

    const bool package = found.kind == Module_kind::package;
    Script_ref args(Py_BuildValue("(OO)", name.get(), self));
    // Calls ModuleSpec(name, self, origin="resimporter:python/foo.py",
    // loader_state="python/foo.py", is_package=...). "s#" takes an explicit length, computed the
    // same way as the concatenated string.
    Script_ref kwargs(Py_BuildValue("{s:s#,s:O,s:O}", "origin", (std::string(k_path_scheme) + found.path).c_str(),
                                    static_cast<Py_ssize_t>(std::strlen(k_path_scheme) + found.path.size()),
                                    "loader_state", path.get(), "is_package", package ? Py_True : Py_False));
    Script_ref spec(args && kwargs ? PyObject_Call(state->module_spec, args.get(), kwargs.get()) : nullptr);
    if (!spec)
        return nullptr;
    if (package)
    {
        // Submodules are found by an importer of their own on the package's
        // directory, written as the package's path entry.
        const std::string entry = k_path_scheme + as_importer(self)->prefix + last_component(fullname);
        Script_ref locations(Py_BuildValue("[s#]", entry.data(), static_cast<Py_ssize_t>(entry.size())));
        if (!locations || PyObject_SetAttrString(spec.get(), "submodule_search_locations", locations.get()) != 0)
            return nullptr;
    }
    return spec.release();
}

// The lookup behind find_spec and find_module: both take (fullname[, path or
// target]) and ignore the second argument, the importer's prefix decides.
bool find_named_module(PyObject* self, PyObject* args, const char* format, std::string& fullname,
                       Found_module& found)
{
    PyObject* name_object = nullptr;
    PyObject* ignored = nullptr;
    // Chained with short-circuit `&&`: each step leaves its own exception set when it fails, and
    // the later steps are skipped.
    return PyArg_ParseTuple(args, format, &name_object, &ignored) && utf8_argument(name_object, fullname) &&
           find_module(self, fullname, found);
}

PyObject* importer_find_spec(PyObject* self, PyObject* args)
{
    std::string fullname;
    Found_module found;
    if (!find_named_module(self, args, "U|O:find_spec", fullname, found))
        return nullptr;
    // None, not an error, lets the import system go on to the later path entries.
    if (found.kind == Module_kind::none)
        Py_RETURN_NONE;
    return make_spec(self, fullname, found);
}

PyObject* importer_find_module(PyObject* self, PyObject* args)
{
    std::string fullname;
    Found_module found;
    if (!find_named_module(self, args, "U|O:find_module", fullname, found))
        return nullptr;
    if (found.kind == Module_kind::none)
        Py_RETURN_NONE;
    // The importer is its own loader in the old protocol, so a new reference to self is returned.
    Py_INCREF(self);
    return self;
}

PyObject* importer_create_module(PyObject*, PyObject*)
{
    // None makes the import system create the plain default module object.
    Py_RETURN_NONE;
}

// Runs the module's source in its namespace, with `__file__` naming the
// resource the way the path entries do.
PyObject* importer_exec_module(PyObject* self, PyObject* module)
{
    Script_ref name_object(PyObject_GetAttrString(module, "__name__"));
    std::string fullname;
    if (!name_object || !utf8_argument(name_object.get(), fullname))
        return nullptr;

    Found_module found;
    Script_ref spec(PyObject_GetAttrString(module, "__spec__"));
    // A spec made by `make_spec` carries the resource path as loader_state, which spares a second
    // registry lookup. A missing `__spec__` or attribute leaves an AttributeError, cleared next.
    Script_ref state(spec && spec.get() != Py_None ? PyObject_GetAttrString(spec.get(), "loader_state") : nullptr);
    PyErr_Clear();
    if (state && PyUnicode_Check(state.get()) && utf8_argument(state.get(), found.path))
    {
        const std::string package_suffix = "/__init__.py";
        // The kind comes from the path's suffix: "python/pkg/__init__.py" is a package, any other
        // loader_state is source.
        const bool package = found.path.size() >= package_suffix.size() &&
                             found.path.compare(found.path.size() - package_suffix.size(), std::string::npos,
                                                package_suffix) == 0;
        found.kind = package ? Module_kind::package : Module_kind::source;
    }
    else if (!find_existing_module(self, fullname, found))
        return nullptr;
    // Reachable only through the fallback lookup; a spec-built extension module runs under
    // ExtensionFileLoader instead.
    if (found.kind == Module_kind::extension)
    {
        PyErr_Format(type_state(self)->import_error, "extension module '%s' is loaded by its own loader",
                     fullname.c_str());
        return nullptr;
    }

    std::string source;
    if (!read_source(self, found.path, source))
        return nullptr;
    // The resource path becomes the code's filename in tracebacks. -1 keeps the interpreter's own
    // optimisation level.
    Script_ref code(Py_CompileStringExFlags(source.c_str(), found.path.c_str(), Py_file_input, nullptr, -1));
    if (!code)
        return nullptr;

    PyObject* dict = PyModule_GetDict(module);
    const std::string file = k_path_scheme + found.path;
    Script_ref file_object(PyUnicode_FromString(file.c_str()));
    if (!dict || !file_object || PyDict_SetItemString(dict, "__file__", file_object.get()) != 0)
        return nullptr;
    // Imports through a spec already have `__path__` from submodule_search_locations. This covers
    // modules created without one, as load_module's do, using the same entry form as `make_spec`.
    if (found.kind == Module_kind::package && !PyDict_GetItemString(dict, "__path__"))
    {
        const std::string entry = k_path_scheme + as_importer(self)->prefix + last_component(fullname);
        Script_ref path(Py_BuildValue("[s]", entry.c_str()));
        if (!path || PyDict_SetItemString(dict, "__path__", path.get()) != 0)
            return nullptr;
    }
    // As exec() does: frames of the module's functions look their builtins up here.
    if (!PyDict_GetItemString(dict, "__builtins__") && PyDict_SetItemString(dict, "__builtins__", PyEval_GetBuiltins()) != 0)
        return nullptr;
    // The dict serves as both globals and locals, as for a module body. Exceptions raised by the
    // module propagate unchanged.
    Script_ref result(PyEval_EvalCode(code.get(), dict, dict));
    if (!result)
        return nullptr;
    Py_RETURN_NONE;
}

// The older loader protocol, for scripts that drive the importer themselves.
PyObject* importer_load_module(PyObject* self, PyObject* args)
{
    PyObject* name_object = nullptr;
    std::string fullname;
    if (!PyArg_ParseTuple(args, "U:load_module", &name_object) || !utf8_argument(name_object, fullname))
        return nullptr;
    Found_module found;
    if (!find_existing_module(self, fullname, found))
        return nullptr;
    Script_ref spec(make_spec(self, fullname, found));
    // The spec is checked through `util`: a failed `make_spec` skips the import and returns here
    // with its error.
    Script_ref util(spec ? PyImport_ImportModule("importlib.util") : nullptr);
    if (!util)
        return nullptr;

    PyObject* modules = PyImport_GetModuleDict();
    // GetItemWithError returns a borrowed reference, so the incref below gives `module` one to
    // own.
    Script_ref module(PyDict_GetItemWithError(modules, name_object));
    Py_XINCREF(module.get());
    // A module already in sys.modules is run again in place. Only a new one is entered before
    // running, so imports cycling back to it find it.
    const bool added = !module;
    if (added)
    {
        if (PyErr_Occurred())
            return nullptr;
        module = Script_ref(PyObject_CallMethod(util.get(), "module_from_spec", "O", spec.get()));
        if (!module || PyDict_SetItem(modules, name_object, module.get()) != 0)
            return nullptr;
    }
    Script_ref loader(PyObject_GetAttrString(spec.get(), "loader"));
    Script_ref done(loader ? PyObject_CallMethod(loader.get(), "exec_module", "O", module.get()) : nullptr);
    if (!done)
    {
        if (added)
        {
            // The failed module is removed only when this call added it. The pending error is
            // fetched first, because the deletion could otherwise replace it.
            PyObject *type, *value, *traceback;
            PyErr_Fetch(&type, &value, &traceback);
            PyDict_DelItem(modules, name_object);
            PyErr_Restore(type, value, traceback);
        }
        return nullptr;
    }
    // A module may replace itself in sys.modules while it runs.
    PyObject* loaded = PyDict_GetItemWithError(modules, name_object);
    if (!loaded)
        return PyErr_Occurred() ? nullptr : module.release();
    Py_INCREF(loaded);
    return loaded;
}

PyObject* importer_get_source(PyObject* self, PyObject* args)
{
    PyObject* name_object = nullptr;
    std::string fullname;
    if (!PyArg_ParseTuple(args, "U:get_source", &name_object) || !utf8_argument(name_object, fullname))
        return nullptr;
    Found_module found;
    if (!find_existing_module(self, fullname, found))
        return nullptr;
    // Extensions have no source text, and the protocol's answer for that is None.
    if (found.kind == Module_kind::extension)
        Py_RETURN_NONE;
    std::string source;
    if (!read_source(self, found.path, source))
        return nullptr;
    // "replace" turns undecodable bytes into U+FFFD instead of failing.
    return PyUnicode_DecodeUTF8(source.data(), static_cast<Py_ssize_t>(source.size()), "replace");
}

PyObject* importer_is_package(PyObject* self, PyObject* args)
{
    PyObject* name_object = nullptr;
    std::string fullname;
    if (!PyArg_ParseTuple(args, "U:is_package", &name_object) || !utf8_argument(name_object, fullname))
        return nullptr;
    Found_module found;
    if (!find_existing_module(self, fullname, found))
        return nullptr;
    // A missing module raises ResImportError here rather than answering False.
    return PyBool_FromLong(found.kind == Module_kind::package);
}

PyMethodDef k_importer_methods[] = {
    {"find_spec", importer_find_spec, METH_VARARGS,
     "find_spec(fullname, target=None) -> module spec, or None when the module is not here."},
    {"create_module", importer_create_module, METH_O, "create_module(spec) -> None: the default module object."},
    {"exec_module", importer_exec_module, METH_O, "exec_module(module): runs the module's source in it."},
    {"find_module", importer_find_module, METH_VARARGS,
     "find_module(fullname, path=None) -> this importer, or None when the module is not here."},
    {"load_module", importer_load_module, METH_VARARGS, "load_module(fullname) -> the loaded module."},
    {"get_source", importer_get_source, METH_VARARGS, "get_source(fullname) -> the module's source text."},
    {"is_package", importer_is_package, METH_VARARGS, "is_package(fullname) -> True for a package."},
    {nullptr, nullptr, 0, nullptr},
};

// No Py_TPFLAGS_BASETYPE in the spec below, so the type cannot be subclassed from Python.
PyType_Slot k_importer_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(importer_new)},
    {Py_tp_init, reinterpret_cast<void*>(importer_init)},
    {Py_tp_dealloc, reinterpret_cast<void*>(importer_dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(importer_repr)},
    {Py_tp_methods, k_importer_methods},
    {Py_tp_doc, const_cast<char*>("resimporter(path) -> importer for the sys.path entry 'resimporter:path'.")},
    {0, nullptr},
};

PyType_Spec k_importer_spec = {
    "resimport.resimporter", sizeof(Importer), 0, Py_TPFLAGS_DEFAULT, k_importer_slots,
};

PyObject* read_resource(PyObject* module, PyObject* args)
{
    Module_state* state = static_cast<Module_state*>(PyModule_GetState(module));
    const char* id = nullptr;
    // "s" requires a str without embedded NULs, given as UTF-8.
    if (!PyArg_ParseTuple(args, "s:read_resource", &id))
        return nullptr;
    Resources* resources = registry(state);
    if (!resources)
        return nullptr;
    std::unique_ptr<Resource> resource;
    // The registry is looked up with the lock held. Only the resource lookup and read run without
    // it, so other threads may run during slow reads.
    Py_BEGIN_ALLOW_THREADS
    if (resources->has_resource(id))
        resource = resources->get_resource(id);
    Py_END_ALLOW_THREADS
    if (!resource)
        return PyErr_Format(PyExc_FileNotFoundError, "no such resource: %s", id);
    const void* data = resource->get_data();
    // A resource without data reads as b"".
    return PyBytes_FromStringAndSize(data ? static_cast<const char*>(data) : "",
                                     data ? static_cast<Py_ssize_t>(resource->get_size()) : 0);
}

PyMethodDef k_module_functions[] = {
    {"read_resource", read_resource, METH_VARARGS,
     "read_resource(id) -> bytes: the whole resource; FileNotFoundError when no provider has it."},
    {nullptr, nullptr, 0, nullptr},
};

// Lets the cyclic collector see the three state references.
int module_traverse(PyObject* module, visitproc visit, void* arg)
{
    Module_state* state = static_cast<Module_state*>(PyModule_GetState(module));
    Py_VISIT(state->import_error);
    Py_VISIT(state->module_spec);
    Py_VISIT(state->extension_loader);
    return 0;
}

int module_clear(PyObject* module)
{
    Module_state* state = static_cast<Module_state*>(PyModule_GetState(module));
    Py_CLEAR(state->import_error);
    Py_CLEAR(state->module_spec);
    Py_CLEAR(state->extension_loader);
    return 0;
}

void module_free(void* module)
{
    // Runs when the module is freed, including a module dropped half-built by `PyInit_resimport`;
    // Py_CLEAR skips the fields still null.
    module_clear(static_cast<PyObject*>(module));
}

// No m_reload slot; traverse, clear and free all work on `Module_state`.
PyModuleDef k_module_def = {
    PyModuleDef_HEAD_INIT, "resimport", k_doc, sizeof(Module_state), k_module_functions,
    nullptr, module_traverse, module_clear, module_free,
};

} // namespace

extern "C" PyObject* PyInit_resimport()
{
    Script_ref module(PyModule_Create(&k_module_def));
    if (!module)
        return nullptr;
    Module_state* state = static_cast<Module_state*>(PyModule_GetState(module.get()));
    // Stored before the checks below, so any early return frees it through `module_free` as
    // `module` is dropped.
    state->import_error = PyErr_NewException("resimport.ResImportError", PyExc_ImportError, nullptr);
    Script_ref machinery(PyImport_ImportModule("importlib.machinery"));
    if (!state->import_error || !machinery)
        return nullptr;
    state->module_spec = PyObject_GetAttrString(machinery.get(), "ModuleSpec");
    state->extension_loader = PyObject_GetAttrString(machinery.get(), "ExtensionFileLoader");
    Script_ref type(PyType_FromModuleAndSpec(module.get(), &k_importer_spec, nullptr));
    if (!state->module_spec || !state->extension_loader || !type ||
        PyModule_AddObjectRef(module.get(), "ResImportError", state->import_error) != 0 ||
        PyModule_AddObjectRef(module.get(), "resimporter", type.get()) != 0)
        return nullptr;
    return module.release();
}

extern "C" void initresimport()
{
    PyObject* modules = PyImport_GetModuleDict();
    // A borrowed lookup that cannot raise, so calling this twice leaves the first module in place.
    if (PyDict_GetItemString(modules, "resimport"))
        return;
    Script_ref module(PyInit_resimport());
    // The dict takes its own reference. The one from `PyInit_resimport` is dropped as `module`
    // goes out of scope.
    if (module)
        PyDict_SetItemString(modules, "resimport", module.get());
}
