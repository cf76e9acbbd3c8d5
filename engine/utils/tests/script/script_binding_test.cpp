#include "script/script_binding.h"

#include "core/assertion.h"
#include "log_capture.h"
#include "script/script_lock.h"
#include "script_fixture.h"

#include <gtest/gtest.h>

namespace {

using Script_call_test = Script_test;

// The exception a script call reports, as "Type: message", or "" for none;
// the exception is cleared.
std::string finish_call(Script_call_scope& call)
{
    if (call.finish())
        return std::string();
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    Script_ref text(value ? PyObject_Str(value) : nullptr);
    const std::string message = std::string(type ? reinterpret_cast<PyTypeObject*>(type)->tp_name : "?") + ": " +
                                (text ? PyUnicode_AsUTF8(text.get()) : "");
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return message;
}

} // namespace

TEST_F(Script_call_test, a_call_reports_only_its_own_refusals)
{
    Log_capture log;
    Script_lock lock;

    // Engine work outside any script call (start-up, the main loop) refused
    // something: a later call that goes well hears nothing of it.
    REFUSE("debug", "the window size 0 x 0 is refused");
    {
        Script_call_scope call;
        EXPECT_EQ(finish_call(call), "");
    }

    // A call whose engine work dealt with a refusal itself succeeds, and so
    // does the next one.
    {
        Script_call_scope call;
        {
            Handled_refusals handled;
            REFUSE("debug", "a setting falls back to its default");
        }
        EXPECT_EQ(finish_call(call), "");
    }
    {
        Script_call_scope call;
        EXPECT_EQ(finish_call(call), "");
    }

    // A refusal of the call itself is its exception, even when handled
    // refusals follow; it does not outlive the call.
    {
        Script_call_scope call;
        REFUSE("debug", "the call's own refusal");
        {
            Handled_refusals handled;
            REFUSE("debug", "worked around");
        }
        EXPECT_EQ(finish_call(call), "RuntimeError: the call's own refusal");
    }
    {
        Script_call_scope call;
        EXPECT_EQ(finish_call(call), "");
    }

    // A nested call (a script handler calling the engine) reports its own
    // refusal and leaves the outer call's for the outer call.
    {
        Script_call_scope outer;
        REFUSE("debug", "outer refusal");
        {
            Script_call_scope inner;
            REFUSE("debug", "inner refusal");
            EXPECT_EQ(finish_call(inner), "RuntimeError: inner refusal");
        }
        EXPECT_EQ(finish_call(outer), "RuntimeError: outer refusal");
    }
    EXPECT_TRUE(log.contains("worked around")) << "handled refusals stay in the log";
}
