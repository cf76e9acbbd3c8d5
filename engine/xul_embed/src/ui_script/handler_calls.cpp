/*
 * Runs a document handler named "module:function". call() checks the text, needs an interpreter
 * and an installed event wrapper, imports the module, finds the function and calls it with the
 * wrapped event. Naming problems are logged once per handler text, and errors raised by the script
 * go to script_handler_failed. A script error already pending when call() starts is set aside and
 * put back at the end.
 */
#include "ui_script/handler_calls.h"

#include "core/log.h"
#include "script/python_embedder.h"
#include "script/script_binding.h"
#include "script/script_lock.h"
#include "ui_script/ui_event.h"

#include <set>

namespace Ui_handlers {

namespace {

const char* const k_module = "xul_embed";

// A function-local static set by set_event_wrapper; call() refuses to run while it is null.
Event_wrapper& wrapper()
{
    static Event_wrapper installed = nullptr;
    return installed;
}

// ASCII identifier test on text[from, to): a letter or underscore first, then digits are allowed
// too. "a1" passes, while "1a" and an empty range fail.
bool is_identifier(const std::string& text, size_t from, size_t to)
{
    if (from >= to)
        return false;
    for (size_t i = from; i < to; ++i)
    {
        const char c = text[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && (i == from || !(c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

void report_once(const std::string& handler, const std::string& problem)
{
    // Keyed by handler text alone, so a second, different problem with the same text is not
    // logged.
    static std::set<std::string> reported;
    if (reported.insert(handler).second)
        LOG_WARN(k_module, "handler \"%s\" %s", handler.c_str(), problem.c_str());
}

} // namespace

void set_event_wrapper(Event_wrapper installed)
{
    wrapper() = installed;
}

bool is_handler_text(const std::string& text)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos)
        return false;
    // For "menu.main:on_click" the loop checks "menu" (up to the dot at 4), then "main" (up to the
    // colon at 9), and the function name after the colon is checked last.
    size_t start = 0;
    for (size_t dot = text.find('.'); start < colon; dot = text.find('.', start))
    {
        const size_t end = dot == std::string::npos || dot > colon ? colon : dot;
        if (!is_identifier(text, start, end))
            return false;
        start = end + 1;
    }
    return is_identifier(text, colon + 1, text.size());
}

bool call(const std::string& handler, std::unique_ptr<Ui_event> event)
{
    if (!is_handler_text(handler))
    {
        report_once(handler, "is no module:function");
        return false;
    }
    if (!Python_embedder::is_initialized() || !wrapper())
    {
        report_once(handler, "cannot run without the script modules");
        return false;
    }
    const size_t colon = handler.find(':');
    const std::string module_name = handler.substr(0, colon);
    const std::string function_name = handler.substr(colon + 1);

    Script_lock lock;
    // A script error pending from the caller waits until the handler is done.
    PyObject* pending[3] = {nullptr, nullptr, nullptr};
    PyErr_Fetch(&pending[0], &pending[1], &pending[2]);
    bool called = false;
    Script_ref module(PyImport_ImportModule(module_name.c_str()));
    if (!module)
    {
        // Only a missing module counts as a naming problem. Any other import error, such as one
        // raised by the module's own code, counts as the script failing.
        if (PyErr_ExceptionMatches(PyExc_ModuleNotFoundError))
        {
            PyErr_Clear();
            report_once(handler, ("names the missing module " + module_name).c_str());
        }
        else
            script_handler_failed(handler.c_str());
    }
    else
    {
        Script_ref function(PyObject_GetAttrString(module.get(), function_name.c_str()));
        if (!function || !PyCallable_Check(function.get()))
        {
            PyErr_Clear();
            report_once(handler, ("names no function of module " + module_name).c_str());
        }
        else
        {
            // release() hands the event to the wrapper. On the earlier failure paths the
            // unique_ptr still owns it and deletes it on return.
            Script_ref script_event(wrapper()(event.release()));
            Script_ref result(script_event ? PyObject_CallFunctionObjArgs(function.get(), script_event.get(), nullptr)
                                           : nullptr);
            // Only a non-null result counts; the handler's return value itself is ignored.
            if (result)
                called = true;
            else
                script_handler_failed(handler.c_str());
        }
    }
    if (pending[0])
        PyErr_Restore(pending[0], pending[1], pending[2]);
    return called;
}

} // namespace Ui_handlers
