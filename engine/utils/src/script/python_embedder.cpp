/*
 * Embeds the Python interpreter in the engine. initialize registers the built-in resimport module
 * and starts an isolated interpreter. setup_sys_path then adds the resource paths and the
 * resimporter hook, and import_modules and import_game_modules place the binding modules in
 * sys.modules. Later calls run code in the dictionary of __main__ under Script_lock, and a failure
 * is formatted through the traceback module and logged as critical. Outside a script's call into
 * the engine it also fails an assertion; inside one the exception stays pending for that script.
 */
#include "script/python_embedder.h"

#include "core/assertion.h"
#include "core/log.h"
#include "script/resimport.h"
#include "script/script_binding.h"
#include "script/script_lock.h"
#include "script/script_modules.h"

#include <cstdlib>
#include <vector>

#ifndef ENGINE_PYTHON_HOME
#error "ENGINE_PYTHON_HOME names the prefix of the interpreter the engine is built against"
#endif

namespace {

const char* const k_module = "python_embedder";

const char* const k_game_path = "resimporter:python";
const char* const k_library_path = "resimporter:python/python_lib";

// Game data may hold old modules of its own that call reload; the resource
// importer cannot re-run a module in place, so the call fails loudly.
const char* const k_reload_replacement =
    "import builtins, importlib\n"
    "def reload(mod):\n"
    "\traise AssertionError('reload doesn\\'t currently work with the resource importer')\n"
    "builtins.reload = reload\n"
    "importlib.reload = reload\n";

PyObject* main_namespace()
{
    // Both calls return borrowed references, so callers must not release the dictionary.
    PyObject* obj = PyImport_AddModule("__main__");
    ENGINE_ASSERT(obj);
    return obj ? PyModule_GetDict(obj) : nullptr;
}

// The text of an exception as the traceback module formats it; falls back to
// str(value) when the traceback module itself fails (game data may shadow it).
std::string format_exception(PyObject* type, PyObject* value, PyObject* traceback)
{
    // The traceback functions need a value argument.
    if (!value)
        value = Py_None;
    Script_ref module(PyImport_ImportModule("traceback"));
    Script_ref lines;
    // Without a traceback only the exception line can be formatted.
    if (module && traceback)
        lines = Script_ref(PyObject_CallMethod(module.get(), "format_exception", "OOO", type, value, traceback));
    else if (module)
        lines = Script_ref(PyObject_CallMethod(module.get(), "format_exception_only", "OO", type, value));
    PyObject* py_message = lines.get();
    // The formatted lines are joined with no separator, since each one ends in its own newline.
    if (py_message && DATA_CHECK(PySequence_Check(py_message)))
    {
        Script_ref empty(PyUnicode_FromString(""));
        Script_ref joined(PyUnicode_Join(empty.get(), py_message));
        if (const char* utf8 = joined ? PyUnicode_AsUTF8(joined.get()) : nullptr)
            return utf8;
    }
    // Drops whatever failed while formatting.
    PyErr_Clear();
    // Uses the value's text, or the type's when there is no value.
    Script_ref fallback(PyObject_Str(value != Py_None ? value : type));
    const char* utf8 = fallback ? PyUnicode_AsUTF8(fallback.get()) : nullptr;
    const std::string text = utf8 ? utf8 : "unprintable script exception";
    // Cleared again, since str() or the encoding can raise too.
    PyErr_Clear();
    return text;
}

// Formats the pending exception and leaves it pending.
std::string peek_exception_message()
{
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    // PyErr_Restore takes back the references that PyErr_Fetch handed out, so none are released
    // here. Normalizing turns a bare value into an exception instance first.
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    const std::string text = type ? format_exception(type, value, traceback) : std::string();
    PyErr_Restore(type, value, traceback);
    return text;
}

// Logs a script error that the engine cannot recover from, then fails;
// inside a script's call into the engine the error stays pending instead and
// becomes that script's exception.
void script_error()
{
    LOG_CRITICAL(k_module, "%s", peek_exception_message().c_str());
    if (in_script_call())
        return;
    ENGINE_ASSERT(false);
}

// A string literal that the interpreter reads back as exactly `text`:
// Python's own repr of the string. False, with a refusal logged, when `text`
// is not UTF-8.
bool string_literal(const std::string& text, std::string& literal)
{
    // Strict decoding rejects invalid UTF-8; repr then quotes and escapes the text, so a'b becomes
    // "a'b".
    Script_ref value(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict"));
    Script_ref repr(value ? PyObject_Repr(value.get()) : nullptr);
    const char* utf8 = repr ? PyUnicode_AsUTF8(repr.get()) : nullptr;
    if (!utf8)
    {
        // Keeps the decoding error from staying pending.
        PyErr_Clear();
        REFUSE(k_module, "text is not UTF-8: %s", text.c_str());
        return false;
    }
    literal = utf8;
    return true;
}

void register_all(const std::vector<Script_module>& modules)
{
    for (const Script_module& module : modules)
        Python_embedder::register_module(module);
}

void report_script_stack()
{
    // The assertion reporter can run before the interpreter starts or after it ends.
    if (Py_IsInitialized())
        Python_embedder::handle_exception();
}

} // namespace

void Python_embedder::initialize()
{
    ENGINE_ASSERT(!Py_IsInitialized());
    // Static, so the table entry is appended only once; it must be appended before the interpreter
    // starts.
    static const bool resimport_built_in = PyImport_AppendInittab("resimport", PyInit_resimport) == 0;
    ENGINE_ASSERT(resimport_built_in);

    PyPreConfig preconfig;
    // The isolated config ignores environment variables and the user's site directory.
    PyPreConfig_InitIsolatedConfig(&preconfig);
    preconfig.utf8_mode = 1;
    // Each later step runs only while the status holds no exception, and the first failure is
    // reported below.
    PyStatus status = Py_PreInitialize(&preconfig);

    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    // Signal handling stays with the engine.
    config.install_signal_handlers = 0;
    // The game's own modules come from the resources; system site packages
    // stay out of the game.
    config.site_import = 0;
    config.write_bytecode = 0;
    // Script output and engine log lines share the console in the order written.
    config.buffered_stdio = 0;
    if (!PyStatus_Exception(status))
        status = PyConfig_SetBytesString(&config, &config.home, ENGINE_PYTHON_HOME);
    if (!PyStatus_Exception(status))
        status = PyConfig_SetBytesString(&config, &config.program_name, "game");
    if (!PyStatus_Exception(status))
        status = Py_InitializeFromConfig(&config);
    // Frees the strings set on the config, whether or not the start succeeded.
    PyConfig_Clear(&config);

    const int ret = PyStatus_Exception(status) ? 1 : 0;
    if (ret != 0)
        LOG_CRITICAL(k_module, "interpreter start failed: %s", status.err_msg ? status.err_msg : "");
    ENGINE_ASSERT(ret==0);
    // From here on, assertion failures also log the script stack.
    set_assertion_stack_reporter(report_script_stack);
}

void Python_embedder::finalize()
{
    // Unhooked first, so an assertion during shutdown does not reach into the interpreter. A
    // second call, or one made without initialize, only removes the hook.
    set_assertion_stack_reporter(nullptr);
    if (!Py_IsInitialized())
        return;
    // Py_FinalizeEx has to run with the GIL held.
    PyGILState_Ensure();
    Py_FinalizeEx();
}

bool Python_embedder::is_initialized()
{
    return Py_IsInitialized() != 0;
}

void Python_embedder::setup_sys_path()
{
    Script_lock lock;
    PyObject* path = PySys_GetObject("path");
    PyObject* hooks = PySys_GetObject("path_hooks");
    ENGINE_ASSERT(path && PyList_Check(path) && hooks && PyList_Check(hooks));

    // Each entry goes to the front, so the game path ends up ahead of the library path.
    for (const char* entry : {k_library_path, k_game_path})
    {
        Script_ref text(PyUnicode_FromString(entry));
        // PySequence_Contains returns -1 on error, and only 0 inserts, so repeated calls add no
        // duplicates.
        const int present = PySequence_Contains(path, text.get());
        if (present == 0)
            PyList_Insert(path, 0, text.get());
    }

    initresimport();
    // Any error raised so far skips the import and reaches the fatal path below.
    Script_ref module(PyErr_Occurred() ? nullptr : PyImport_ImportModule("resimport"));
    Script_ref importer(module ? PyObject_GetAttrString(module.get(), "resimporter") : nullptr);
    const int hooked = importer ? PySequence_Contains(hooks, importer.get()) : -1;
    // A negative value covers a failed import, attribute lookup or membership test; the hook is
    // appended only when it is missing.
    if (hooked < 0 || (hooked == 0 && PyList_Append(hooks, importer.get()) != 0))
    {
        PyErr_Print();
        Py_FatalError("initializing ResImporter failed");
    }
    // Entries looked at before the hook existed are remembered as unusable.
    if (PyObject* cache = PySys_GetObject("path_importer_cache"))
        for (const char* entry : {k_library_path, k_game_path})
            if (PyDict_GetItemString(cache, entry) == Py_None)
                PyDict_DelItemString(cache, entry);

    // Runs last, once modules can be imported through the hook.
    run_string(k_reload_replacement);
}

void Python_embedder::import_modules()
{
    register_all(engine_script_modules());
}

void Python_embedder::import_game_modules()
{
    register_all(game_script_modules());
}

void Python_embedder::register_module(const Script_module& module)
{
    Script_lock lock;
    Script_ref created(module.create());
    if (!created)
    {
        LOG_CRITICAL(k_module, "script module %s failed to initialise: %s", module.name,
                     get_exception_message().c_str());
        ENGINE_ASSERT(false);
        return;
    }
    // Stored in sys.modules under its name, so an import statement finds it without loading
    // anything.
    const int stored = PyDict_SetItemString(PyImport_GetModuleDict(), module.name, created.get());
    ENGINE_ASSERT(stored == 0);
}

bool Python_embedder::call_start(const std::string& module)
{
    Script_lock lock;
    PyObject* globals = main_namespace();
    if (!globals)
        return false;
    // The module name goes in verbatim: "intro" gives "import intro\nintro.start()\n".
    const std::string code = "import " + module + "\n" + module + ".start()\n";
    PyObject* result = PyRun_String(code.c_str(), Py_file_input, globals, globals);
    if (!result)
    {
        // The exception is logged and left pending.
        LOG_CRITICAL(k_module, "%s", peek_exception_message().c_str());
        return false;
    }
    Py_DECREF(result);
    return true;
}

void Python_embedder::run_string(const std::string& code)
{
    Script_lock lock;
    PyObject* globals = main_namespace();
    if (!globals)
        return;

    PyObject* prior_type = nullptr;
    PyObject* prior_value = nullptr;
    PyObject* prior_traceback = nullptr;
    // Any exception already pending is set aside, so the code starts clean and the earlier
    // exception is put back after a success.
    PyErr_Fetch(&prior_type, &prior_value, &prior_traceback);
    PyObject* result = PyRun_String(code.c_str(), Py_file_input, globals, globals);
    if (result)
    {
        Py_DECREF(result);
        PyErr_Restore(prior_type, prior_value, prior_traceback);
        return;
    }
    // On failure the earlier exception is dropped in favour of the new one.
    Py_XDECREF(prior_type);
    Py_XDECREF(prior_value);
    Py_XDECREF(prior_traceback);
    // The new exception stays pending: under a debugger the assertion
    // returns, and the stack reporter shows it once more.
    script_error();
}

PyObject* Python_embedder::run_expression(const std::string& expression)
{
    Script_lock lock;
    PyObject* globals = main_namespace();
    if (!globals)
        return nullptr;
    // Eval mode takes one expression; on success the caller owns the returned reference.
    PyObject* result = PyRun_String(expression.c_str(), Py_eval_input, globals, globals);
    if (!result)
    {
        // Inside a script's call the error is only logged and left pending, and null goes back.
        if (in_script_call())
        {
            // Pending for the script that called into the engine.
            LOG_CRITICAL(k_module, "%s", peek_exception_message().c_str());
            return nullptr;
        }
        LOG_CRITICAL(k_module, "%s", get_exception_message().c_str());
        // Catches anything raised while the message was being formatted.
        if (PyErr_Occurred())
            PyErr_Print();
        // If the assertion returns, as it can under a debugger, null is returned.
        ENGINE_ASSERT(false);
    }
    return result;
}

std::string Python_embedder::get_exception_message()
{
    Script_lock lock;
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    // Fetching clears the pending exception and hands over the references released below.
    PyErr_Fetch(&type, &value, &traceback);
    if (!type)
        return std::string();
    PyErr_NormalizeException(&type, &value, &traceback);
    const std::string text = format_exception(type, value, traceback);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return text;
}

void Python_embedder::handle_exception()
{
    Script_lock lock;
    // A pending exception is reported and consumed, so no stack walk follows.
    if (PyErr_Occurred())
    {
        LOG_CRITICAL(k_module, "%s", get_exception_message().c_str());
        if (PyErr_Occurred())
            PyErr_Print();
        return;
    }

    // The innermost script frame is the one that called into the engine.
    PyFrameObject* frame = PyEval_GetFrame();
    if (!frame)
    {
        LOG_CRITICAL(k_module, "no script is running");
        return;
    }
    Script_ref module(PyImport_ImportModule("traceback"));
    // format_stack gives the frames as text lines, outermost first.
    Script_ref lines(module ? PyObject_CallMethod(module.get(), "format_stack", "O", frame) : nullptr);
    Script_ref empty(PyUnicode_FromString(""));
    Script_ref joined(lines && DATA_CHECK(PySequence_Check(lines.get())) ? PyUnicode_Join(empty.get(), lines.get())
                                                                          : nullptr);
    PyObject* py_obj = joined.get();
    const char* stack = py_obj && DATA_CHECK(PyUnicode_Check(py_obj)) ? PyUnicode_AsUTF8(py_obj) : nullptr;
    if (!stack)
    {
        PyErr_Clear();
        LOG_CRITICAL(k_module, "the script stack could not be formatted");
        return;
    }
    LOG_CRITICAL(k_module, "%s", stack);
}

void Python_embedder::raise_exception(PyObject* type, PyObject* value, PyObject* traceback)
{
    Script_lock lock;
    // PyErr_Restore takes over the references, so these increments keep the caller's own
    // references valid.
    Py_XINCREF(type);
    Py_XINCREF(value);
    Py_XINCREF(traceback);
    PyErr_Restore(type, value, traceback);
    script_error();
}

void Python_embedder::add_sys_path(const std::string& path)
{
    std::string literal;
    {
        Script_lock lock;
        // The path is decoded with the filesystem encoding, not the strict UTF-8 that
        // string_literal uses.
        Script_ref value(PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size())));
        Script_ref repr(value ? PyObject_Repr(value.get()) : nullptr);
        const char* utf8 = repr ? PyUnicode_AsUTF8(repr.get()) : nullptr;
        if (!utf8)
        {
            PyErr_Clear();
            REFUSE(k_module, "path cannot be a script string: %s", path.c_str());
            return;
        }
        literal = utf8;
    }
    // The path goes in as a quoted literal at the front: /data gives sys.path = ['/data', ] +
    // sys.path.
    run_string("import sys\nsys.path = [" + literal + ", ] + sys.path\n");
}

bool Python_embedder::init_text_db(const std::string& language)
{
    Script_lock lock;
    std::string literal;
    PyObject* globals = main_namespace();
    // The language goes in as a literal, so quotes in it cannot change the code.
    if (!globals || !string_literal(language, literal))
        return false;
    // Creates the text_database global in __main__ that get_text looks up.
    const std::string code =
        "import adventure.text\ntext_database = adventure.text.Text_db( " + literal + " )\ntext_database.load()\n";
    PyObject* result = PyRun_String(code.c_str(), Py_file_input, globals, globals);
    if (!result)
    {
        LOG_CRITICAL(k_module, "the game's texts (%s) are left out: %s", language.c_str(),
                     get_exception_message().c_str());
        return false;
    }
    Py_DECREF(result);
    return true;
}

std::string Python_embedder::get_text(const std::string& id)
{
    Script_lock lock;
    std::string literal;
    PyObject* globals = main_namespace();
    // Without a database (its loading failed and was logged) the callers
    // show the ids.
    if (!globals || !PyDict_GetItemString(globals, "text_database") || !string_literal(id, literal))
        return std::string();
    // run_expression returns null on failure, which is answered with an empty string below.
    Script_ref result(run_expression("text_database.get_text(" + literal + ")"));
    PyObject* py_obj = result.get();
    if (!py_obj || !DATA_CHECK(PyUnicode_Check(py_obj)))
        return std::string();
    Py_ssize_t size = 0;
    // The size is taken too, so embedded NUL characters are kept.
    const char* utf8 = PyUnicode_AsUTF8AndSize(py_obj, &size);
    if (!utf8)
    {
        PyErr_Clear();
        REFUSE(k_module, "text %s cannot be encoded as UTF-8", id.c_str());
        return std::string();
    }
    return std::string(utf8, static_cast<size_t>(size));
}

PyObject* Python_embedder::get_rewritable_buffer(long size)
{
    Script_lock lock;
    // A negative size raises ValueError for the calling script.
    if (!DATA_CHECK(size >= 0))
    {
        PyErr_SetString(PyExc_ValueError, "buffer size must not be negative");
        return nullptr;
    }
    // Handed to engine code that keeps writing into it for the rest of the
    // run, so it is never freed; the list keeps every buffer in reach for
    // the life of the process. One byte at least, for the leading zero.
    static std::vector<char*>* const kept = new std::vector<char*>;
    // Zero-filled; the extra byte lies outside the view, which covers `size` bytes.
    char* memory = static_cast<char*>(std::calloc(static_cast<size_t>(size) + 1, 1));
    if (!memory)
        return PyErr_NoMemory();
    kept->push_back(memory);
    // The memoryview writes straight into this memory, with no copy.
    return PyMemoryView_FromMemory(memory, size, PyBUF_WRITE);
}
