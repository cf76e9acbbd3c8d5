#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

// Holds the interpreter lock for its scope. Ensure/release nest, so engine
// code may take it from any thread, and again from inside script calls.
class Script_lock
{
public:
    Script_lock() : m_state(PyGILState_Ensure()) {}
    ~Script_lock() { PyGILState_Release(m_state); }

    Script_lock(const Script_lock&) = delete;
    Script_lock& operator=(const Script_lock&) = delete;

private:
    PyGILState_STATE m_state;
};

// Owns one reference to a script object.
class Script_ref
{
public:
    Script_ref() = default;
    // Takes over a new reference (or null).
    explicit Script_ref(PyObject* object) : m_object(object) {}
    ~Script_ref() { Py_XDECREF(m_object); }

    Script_ref(Script_ref&& other) noexcept : m_object(other.release()) {}
    Script_ref& operator=(Script_ref&& other) noexcept
    {
        if (this != &other)
        {
            Py_XDECREF(m_object);
            m_object = other.release();
        }
        return *this;
    }
    Script_ref(const Script_ref&) = delete;
    Script_ref& operator=(const Script_ref&) = delete;

    PyObject* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    PyObject* release()
    {
        PyObject* object = m_object;
        m_object = nullptr;
        return object;
    }

private:
    PyObject* m_object = nullptr;
};
