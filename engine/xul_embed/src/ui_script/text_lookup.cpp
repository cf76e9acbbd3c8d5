/*
 * Two interpreter helpers: a text lookup through the script-side text database that falls back to
 * the id, and a search-path insert that skips duplicates. Both clear any script error they raise
 * themselves.
 */
#include "ui_script/text_lookup.h"

#include "core/log.h"
#include "script/python_embedder.h"
#include "script/script_lock.h"

std::string lookup_ui_text(const std::string& id)
{
    if (!Python_embedder::is_initialized())
        return id;
    Script_lock lock;
    PyObject* pending[3] = {nullptr, nullptr, nullptr};
    PyErr_Fetch(&pending[0], &pending[1], &pending[2]);
    std::string text = id;
    PyObject* main = PyImport_AddModule("__main__");
    Script_ref database(main ? PyObject_GetAttrString(main, "text_database") : nullptr);
    Script_ref result(database ? PyObject_CallMethod(database.get(), "get_text", "s", id.c_str()) : nullptr);
    if (result && PyUnicode_Check(result.get()))
    {
        Py_ssize_t size = 0;
        if (const char* utf8 = PyUnicode_AsUTF8AndSize(result.get(), &size))
            text.assign(utf8, static_cast<size_t>(size));
    }
    else if (database)
        LOG_WARN("xul_embed", "the text database gives no text for %s", id.c_str());
    PyErr_Clear();
    if (pending[0])
        PyErr_Restore(pending[0], pending[1], pending[2]);
    return text;
}

void add_script_path_once(const std::string& entry)
{
    if (!Python_embedder::is_initialized())
        return;
    Script_lock lock;
    PyObject* path = PySys_GetObject("path");
    Script_ref text(PyUnicode_FromString(entry.c_str()));
    if (!path || !PyList_Check(path) || !text)
    {
        PyErr_Clear();
        return;
    }
    // PySequence_Contains returns -1 on error, so only a definite absence (0) inserts.
    if (PySequence_Contains(path, text.get()) == 0)
        PyList_Insert(path, 0, text.get());
    PyErr_Clear();
}
