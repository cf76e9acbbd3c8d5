#include "script/script_binding.h"

#include "core/assertion.h"
#include "core/log.h"

#include <cstring>
#include <unordered_map>

namespace {

// How many script calls into the engine are open on this thread.
thread_local int t_script_call_depth = 0;
// The first script error a handler raised during the innermost open call
// (owned references; touched only with the interpreter lock held).
thread_local PyObject* t_handler_error[3] = {nullptr, nullptr, nullptr};

// Script objects kept for engine containers (see keep_script_object);
// touched only with the interpreter lock held.
std::unordered_multimap<const void*, PyObject*> g_kept_objects;

bool has_handler_error()
{
    return t_handler_error[0] != nullptr;
}

void take_handler_error(PyObject* error[3])
{
    for (int i = 0; i < 3; ++i)
    {
        error[i] = t_handler_error[i];
        t_handler_error[i] = nullptr;
    }
}

void put_handler_error(PyObject* error[3])
{
    for (int i = 0; i < 3; ++i)
    {
        t_handler_error[i] = error[i];
        error[i] = nullptr;
    }
}

void drop_error(PyObject* error[3])
{
    for (int i = 0; i < 3; ++i)
    {
        Py_XDECREF(error[i]);
        error[i] = nullptr;
    }
}

} // namespace

Script_call_scope::Script_call_scope()
{
    // A refusal logged while no script call was open (engine code running on
    // its own) has no caller to report to.
    if (t_script_call_depth++ == 0)
        clear_refusal();
    else
        m_outer_has_refusal = take_refusal(m_outer_refusal);
    take_handler_error(m_outer_error);
}

Script_call_scope::~Script_call_scope()
{
    --t_script_call_depth;
    // An error or refusal of this call that finish() did not consume (the
    // wrapper failed on its own before) goes with this call.
    clear_refusal();
    if (has_handler_error())
    {
        PyObject* unused[3];
        take_handler_error(unused);
        drop_error(unused);
    }
    if (m_outer_has_refusal)
        restore_refusal(std::move(m_outer_refusal));
    put_handler_error(m_outer_error);
}

bool Script_call_scope::finish()
{
    std::string refusal;
    const bool refused = take_refusal(refusal);
    // An engine operation that runs script code itself (the interpreter
    // embedding) may leave that code's error pending.
    if (PyErr_Occurred())
        return false;
    if (has_handler_error())
    {
        PyObject* error[3];
        take_handler_error(error);
        PyErr_Restore(error[0], error[1], error[2]);
        return false;
    }
    if (refused)
    {
        PyErr_SetString(PyExc_RuntimeError, refusal.c_str());
        return false;
    }
    return true;
}

bool Script_call_scope::fail(const char* what)
{
    if (!PyErr_Occurred())
        PyErr_SetString(PyExc_RuntimeError, what);
    return false;
}

Engine_loop_scope::Engine_loop_scope() : m_outer_depth(t_script_call_depth)
{
    t_script_call_depth = 0;
}

Engine_loop_scope::~Engine_loop_scope()
{
    t_script_call_depth = m_outer_depth;
    clear_refusal();
}

void keep_script_object(const void* member, PyObject* object)
{
    Py_INCREF(object);
    g_kept_objects.emplace(member, object);
}

void release_script_object(const void* member)
{
    auto found = g_kept_objects.find(member);
    if (found == g_kept_objects.end())
        return;
    PyObject* object = found->second;
    g_kept_objects.erase(found);
    Py_DECREF(object);
}

bool in_script_call()
{
    return t_script_call_depth > 0;
}

std::string describe_pending_exception()
{
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);

    std::string text;
    PyObject* module = PyImport_ImportModule("traceback");
    PyObject* lines = module ? PyObject_CallMethod(module, "format_exception", "OOO", type ? type : Py_None,
                                                   value ? value : Py_None, traceback ? traceback : Py_None)
                             : nullptr;
    if (lines && PySequence_Check(lines))
    {
        const Py_ssize_t count = PySequence_Size(lines);
        for (Py_ssize_t i = 0; i < count; ++i)
        {
            PyObject* line = PySequence_GetItem(lines, i);
            const char* utf8 = line ? PyUnicode_AsUTF8(line) : nullptr;
            if (utf8)
                text += utf8;
            Py_XDECREF(line);
        }
    }
    Py_XDECREF(lines);
    Py_XDECREF(module);
    // Formatting must not replace the error being described.
    PyErr_Clear();
    PyErr_Restore(type, value, traceback);
    return text;
}

void script_handler_failed(const char* call_name)
{
    if (!PyErr_Occurred())
    {
        const std::string message = std::string("Error detected when calling '") + call_name + "'";
        LOG_CRITICAL("swig", "%s", message.c_str());
        PyErr_SetString(PyExc_RuntimeError, message.c_str());
    }
    const std::string traceback = describe_pending_exception();
    LOG_CRITICAL("python_embedder", "%s", traceback.c_str());

    if (t_script_call_depth > 0 && !has_handler_error())
    {
        PyObject* error[3];
        PyErr_Fetch(&error[0], &error[1], &error[2]);
        put_handler_error(error);
    }
    else
    {
        PyErr_Clear();
    }
}

void refuse_script_call(const char* expression)
{
    const std::string message = std::string("Assertion failed! (") + expression + ").";
    LOG_CRITICAL("assert", "%s", message.c_str());
    PyErr_SetString(PyExc_RuntimeError, message.c_str());
}

void raise_no_matching_overload(const char* runtime_message)
{
    // The runtime's message reads "... overloaded function 'NAME'.\n ...".
    std::string name;
    const char* open = std::strchr(runtime_message, '\'');
    const char* close = open ? std::strchr(open + 1, '\'') : nullptr;
    if (close)
        name.assign(open + 1, close);
    PyErr_Clear();
    PyErr_Format(PyExc_NotImplementedError, "No matching function for overloaded '%s'", name.c_str());
}
