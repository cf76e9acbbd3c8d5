/*
 * Exercises Python_embedder inside the Script_test fixture, whose m_files serves resources and
 * whose eval returns an expression's result as text. The tests cover the shared __main__
 * namespace, the formatting and clearing of pending exceptions, logging through handle_exception,
 * and the quoting of values placed into script text. They also cover the text database,
 * call_start, running from another thread, writable buffers, repeated setup, and the process end
 * that script errors cause. Tests that touch Python objects directly hold a Script_lock around
 * those calls.
 */
#include "script/python_embedder.h"

#include "log_capture.h"
#include "script/resimport.h"
#include "script/script_lock.h"
#include "script_fixture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>

namespace {

using Python_embedder_test = Script_test;
using Python_embedder_DeathTest = Script_test;

// Puts a new reference into __main__ under `name`.
void set_main(const char* name, PyObject* value)
{
    Script_lock lock;
    // PyDict_SetItemString adds its own reference, so the one held by owned can be dropped when
    // the helper ends. A null value fails the assertion, which returns only from this helper.
    Script_ref owned(value);
    ASSERT_TRUE(owned);
    ASSERT_EQ(PyDict_SetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), name, owned.get()), 0);
}

PyObject* report_stack(PyObject*, PyObject*)
{
    // This runs when called from a script with no exception pending, so handle_exception has only
    // the running script's stack to log.
    Python_embedder::handle_exception();
    Py_RETURN_NONE;
}

// Kept at namespace scope because the function object made from it refers to this definition for
// as long as it lives.
PyMethodDef k_report_stack = {"report_stack", report_stack, METH_NOARGS, nullptr};

bool ended_in_failure(int status)
{
    // Accepts any end except a clean exit with status 0, including death by a signal.
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The keys hold a quote, a backslash, an escaped non-ASCII character and a newline, so get_text
// only finds them if ids reach the script as exact string values.
const char* const k_text_db =
    "class Text_db:\n"
    "    def __init__(self, language):\n"
    "        self.language = language\n"
    "        self.texts = {}\n"
    "    def load(self):\n"
    "        self.texts = {'TXT_HELLO': 'Hallo', \"it's\": 'quoted', 'a\\\\b': 'backslash',\n"
    "                      'T\\u00fcr': 'door', 'two\\nlines': 'newline'}\n"
    "    def get_text(self, id):\n"
    "        return self.texts.get(id, 'missing: ' + id)\n";

TEST_F(Python_embedder_test, scripts_and_expressions_share_the_main_namespace)
{
    Python_embedder::run_string("shared_value = 40\ndef add_two(x):\n    return x + 2\n");
    EXPECT_EQ(eval("add_two(shared_value)"), "42");
    EXPECT_EQ(eval("__name__"), "__main__");
}

TEST_F(Python_embedder_test, exception_message_is_the_formatted_traceback_and_clears_it)
{
    {
        Script_lock lock;
        PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
        // PyRun_String returns null and leaves the ZeroDivisionError pending for
        // get_exception_message.
        ASSERT_EQ(PyRun_String("def failing():\n    return 1 / 0\nfailing()\n", Py_file_input, globals, globals),
                  nullptr);
    }
    const std::string message = Python_embedder::get_exception_message();
    EXPECT_EQ(message.rfind("Traceback (most recent call last):\n", 0), 0u) << message;
    EXPECT_NE(message.find("in failing\n"), std::string::npos) << message;
    EXPECT_NE(message.find("ZeroDivisionError: division by zero\n"), std::string::npos) << message;

    Script_lock lock;
    // The previous call consumed the error.
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    PyErr_SetString(PyExc_KeyError, "TXT_NOWHERE");
    // An error raised without a traceback formats as just its type and message, and asking again
    // yields an empty string.
    EXPECT_EQ(Python_embedder::get_exception_message(), "KeyError: 'TXT_NOWHERE'\n");
    EXPECT_EQ(Python_embedder::get_exception_message(), "");
}

TEST_F(Python_embedder_test, handle_exception_logs_the_pending_error_or_the_script_stack)
{
    Log_capture log;
    {
        Script_lock lock;
        // The error is set under the lock, but handle_exception is called after that lock has been
        // released.
        PyErr_SetString(PyExc_RuntimeError, "pending one");
    }
    Python_embedder::handle_exception();
    // The pending error is logged at CRITICAL severity under the python_embedder module.
    EXPECT_TRUE(log.contains("<log:module>python_embedder</log:module>\n\t<log:severity>CRITICAL</log:severity>\n"
                             "\t<log:message>RuntimeError: pending one\n"))
        << log.text();

    // The stack shows the source lines of modules that came from resources.
    set_main("report_stack", PyCFunction_New(&k_report_stack, nullptr));
    // Resources under python/ can be imported as modules, and their source lines appear in the
    // logged stack.
    m_files.add("python/stack_demo.py", "def outer_caller(report):\n    inner_caller(report)\n"
                                        "def inner_caller(report):\n    report()\n");
    Python_embedder::run_string("import stack_demo\nstack_demo.outer_caller(report_stack)\n");
    const std::string text = log.text();
    const size_t outer = text.find("File \"python/stack_demo.py\", line 2, in outer_caller\n    inner_caller(report)");
    const size_t inner = text.find("File \"python/stack_demo.py\", line 4, in inner_caller\n    report()");
    EXPECT_NE(outer, std::string::npos) << text;
    EXPECT_NE(inner, std::string::npos) << text;
    // Outer frames are listed before inner ones.
    EXPECT_LT(outer, inner);
}

TEST_F(Python_embedder_test, values_put_into_script_text_are_quoted)
{
    m_files.add("python/adventure/__init__.py", "");
    m_files.add("python/adventure/text.py", k_text_db);
    // A language name containing a quote must arrive as the literal string.
    Python_embedder::init_text_db("ger'man");
    EXPECT_EQ(eval("text_database.language"), "ger'man");

    const struct
    {
        std::string id;
        std::string text;
    } cases[] = {
        {"TXT_HELLO", "Hallo"},
        {"it's", "quoted"},
        {"a\\b", "backslash"},
        {"T\xc3\xbcr", "door"},
        {"two\nlines", "newline"},
        {"') or setattr(__import__('sys'), 'injected', 1) or ('",
         "missing: ') or setattr(__import__('sys'), 'injected', 1) or ('"},
    };
    // The last id would close a string literal and run setattr if pasted into script text
    // unquoted. Instead it must come back as a missing id, and sys must not gain the attribute.
    for (const auto& c : cases)
        EXPECT_EQ(Python_embedder::get_text(c.id), c.text) << c.id;
    EXPECT_EQ(eval("hasattr(__import__('sys'), 'injected')"), "False");

    // The entry is placed at the front of sys.path with its quotes and backslash intact. The
    // following run_string removes it so later tests see the usual path.
    Python_embedder::add_sys_path("resimporter:it's \"here\"\\");
    EXPECT_EQ(eval("__import__('sys').path[0]"), "resimporter:it's \"here\"\\");
    Python_embedder::run_string("import sys\nsys.path.pop(0)\n");
}

TEST_F(Python_embedder_test, text_that_is_not_a_string_is_refused)
{
    Log_capture log;
    // Replacing text_database with an object whose get_text returns an int makes get_text return
    // an empty string and log the failed check.
    Python_embedder::run_string("class Numbers:\n    def get_text(self, id):\n        return 5\n"
                                "text_database = Numbers()\n");
    EXPECT_EQ(Python_embedder::get_text("TXT_ANY"), "");
    EXPECT_TRUE(log.contains("Assertion failed! (PyUnicode_Check(py_obj)).")) << log.text();
    // An id that is not valid UTF-8 also gives an empty string.
    EXPECT_EQ(Python_embedder::get_text("\xff not utf-8"), "");
}

TEST_F(Python_embedder_test, call_start_imports_the_module_and_runs_start)
{
    m_files.add("python/starter/__init__.py", "");
    m_files.add("python/starter/start.py", "calls = []\ndef start():\n    calls.append('started')\n");
    // The module is imported by its dotted name, and start runs once.
    Python_embedder::call_start("starter.start");
    EXPECT_EQ(eval("starter.start.calls"), "['started']");
}

TEST_F(Python_embedder_test, a_failing_start_module_leaves_its_exception_to_the_caller)
{
    Log_capture log;
    m_files.add("python/flooded/__init__.py", "");
    m_files.add("python/flooded/start.py", "def start():\n    raise ValueError('no lamp oil')\n");
    // On failure call_start returns false, logs the traceback and leaves the exception pending for
    // get_exception_message to read.
    EXPECT_FALSE(Python_embedder::call_start("flooded.start"));
    EXPECT_NE(Python_embedder::get_exception_message().find("ValueError: no lamp oil"), std::string::npos);
    EXPECT_TRUE(log.contains("ValueError: no lamp oil")) << "the traceback is logged";

    // A missing module fails the same way, and no assertion is logged.
    EXPECT_FALSE(Python_embedder::call_start("no_such_game.start"));
    EXPECT_NE(Python_embedder::get_exception_message().find("No module named 'no_such_game'"), std::string::npos);
    EXPECT_FALSE(log.contains("Assertion failed!")) << log.text();
}

TEST_F(Python_embedder_test, texts_that_cannot_be_loaded_are_left_out)
{
    Log_capture log;
    m_files.add("python/adventure/__init__.py", "");
    m_files.add("python/adventure/text.py", "class Text_db:\n    def __init__(self, language):\n        pass\n"
                                              "    def load(self):\n        raise OSError('texts/german.txt')\n"
                                              "    def get_text(self, id):\n        return id\n");
    // A load that raises makes init_text_db return false and log that the texts are left out. The
    // database object still answers each id with the id itself.
    EXPECT_FALSE(Python_embedder::init_text_db("german"));
    EXPECT_TRUE(log.contains("the game's texts (german) are left out")) << log.text();
    EXPECT_EQ(Python_embedder::get_text("TXT_GAME_TITLE"), "TXT_GAME_TITLE") << "the ids stand in";

    // Without any database the engine's own texts fall back to their ids.
    Python_embedder::run_string("del text_database\n");
    // With no text_database at all, get_text returns an empty string without an assertion.
    EXPECT_EQ(Python_embedder::get_text("TXT_GAME_TITLE"), "");
    EXPECT_FALSE(log.contains("Assertion failed!")) << log.text();
}

TEST_F(Python_embedder_test, any_thread_may_run_scripts)
{
    Script_lock outer;
    // Saving the thread state gives up the interpreter that the outer lock took, so the worker's
    // run_string can take it. The state is restored before eval runs here again.
    PyThreadState* main_thread = PyEval_SaveThread();
    std::thread worker([] {
        Python_embedder::run_string("import threading\nworker_thread = threading.get_ident()\n");
    });
    worker.join();
    PyEval_RestoreThread(main_thread);
    EXPECT_NE(eval("worker_thread"), eval("threading.get_ident()"));
}

TEST_F(Python_embedder_test, rewritable_buffer_is_writable_memory_of_the_asked_size)
{
    {
        Script_lock lock;
        // The returned buffer is a new reference, which set_main takes over.
        set_main("buffer", Python_embedder::get_rewritable_buffer(16));
    }
    Python_embedder::run_string("buffer[1:3] = b'ok'\n");
    // The buffer holds sixteen zero bytes and is writable, with the slice written from the script.
    EXPECT_EQ(eval("(len(buffer), buffer.readonly, buffer[0], bytes(buffer[1:3]))"), "(16, False, 0, b'ok')");

    Script_lock lock;
    // A negative size returns null with a ValueError pending, and the next line consumes that
    // error.
    EXPECT_EQ(Python_embedder::get_rewritable_buffer(-1), nullptr);
    EXPECT_EQ(Python_embedder::get_exception_message(), "ValueError: buffer size must not be negative\n");
    // Size 0 is allowed and gives an empty object.
    Script_ref empty(Python_embedder::get_rewritable_buffer(0));
    ASSERT_TRUE(empty);
    EXPECT_EQ(PyObject_Length(empty.get()), 0);
}

TEST_F(Python_embedder_test, setting_up_again_changes_nothing)
{
    Python_embedder::run_string("import resimport, sys\nfirst_module = resimport\n");
    // Running setup again must not add a second copy of either path entry, a second path hook, or
    // a new resimport module.
    Python_embedder::setup_sys_path();
    {
        Script_lock lock;
        initresimport();
    }
    EXPECT_EQ(eval("sys.path.count('resimporter:python'), sys.path.count('resimporter:python/python_lib')"),
              "(1, 1)");
    EXPECT_EQ(eval("sys.path_hooks.count(resimport.resimporter)"), "1");
    EXPECT_EQ(eval("sys.modules['resimport'] is first_module"), "True");
}

// The DeathTest suffix makes gtest run this suite before the others. Each case must end the
// process with a failure status, and the log must show the script error before the "(false)"
// assertion. Without a traceback, the raised case still logs its type name.
TEST_F(Python_embedder_DeathTest, script_errors_end_the_process_after_the_log_shows_them)
{
    const struct
    {
        const char* name;
        void (*fail)();
        const char* logged;
    } cases[] = {
        {"script", [] { Python_embedder::run_string("def start():\n    raise ValueError('no harbour')\nstart()\n"); },
         "ValueError: no harbour"},
        {"expression", [] { Py_XDECREF(Python_embedder::run_expression("undefined_name + 1")); },
         "NameError: name 'undefined_name' is not defined"},
        {"raised", [] { Python_embedder::raise_exception(PyExc_LookupError, Py_None, Py_None); }, "LookupError"},
    };
    for (const auto& c : cases)
    {
        Log_capture log;
        EXPECT_EXIT(c.fail(), ended_in_failure, "") << c.name;
        const std::string text = log.text();
        const size_t error = text.find(c.logged);
        const size_t assertion = text.find("Assertion failed! (false).");
        EXPECT_NE(error, std::string::npos) << c.name << text;
        EXPECT_NE(assertion, std::string::npos) << c.name << text;
        EXPECT_LT(error, assertion) << c.name;
    }
}

} // namespace
