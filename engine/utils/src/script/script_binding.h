#pragma once

// Support for the generated script modules: how engine refusals and script
// errors raised inside engine calls reach the script that made the call.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>

// Brackets one call from a script into the engine (every generated wrapper
// holds one). Refusals logged during the call and script errors that an event
// handler raised while the engine called back into scripts are kept on the
// thread; finish() turns them into the exception the calling script sees.
// Calls nest (a handler called by the engine may itself call the engine), so
// each scope sets aside what an outer call has collected and puts it back.
class Script_call_scope
{
public:
    Script_call_scope();
    ~Script_call_scope();

    Script_call_scope(const Script_call_scope&) = delete;
    Script_call_scope& operator=(const Script_call_scope&) = delete;

    // Interpreter lock held. Keeps a script error the engine operation left
    // pending, else restores the first script error a handler raised during
    // the call or, failing that, raises RuntimeError with the text of the
    // first refusal. Returns false when an exception is now pending.
    bool finish();

    // Interpreter lock held. Turns an exception that escaped the engine call
    // into a RuntimeError; always returns false.
    bool fail(const char* what);

private:
    bool m_outer_has_refusal = false;
    std::string m_outer_refusal;
    PyObject* m_outer_error[3] = {nullptr, nullptr, nullptr};
};

// Whether a script's call into the engine is open on this thread: engine
// code that meets a script error then leaves it pending for that script
// instead of failing.
bool in_script_call();

// Brackets a script's call into the engine's main loop, which returns only
// when the game ends. Inside it the engine runs on its own: problems are
// logged and dealt with where they happen (a script handler's error is
// logged, engine code meeting a script error fails as without scripts), and
// script calls made from inside open scopes of their own.
class Engine_loop_scope
{
public:
    Engine_loop_scope();
    ~Engine_loop_scope();

    Engine_loop_scope(const Engine_loop_scope&) = delete;
    Engine_loop_scope& operator=(const Engine_loop_scope&) = delete;

private:
    int m_outer_depth;
};

// An engine container that does not own its members (the resource registry,
// an update group) keeps the script object of each member a script added
// alive until the script removes it, so that a member the script drops is
// never used after its destruction. One reference per addition, found again
// by the member's address. Interpreter lock held.
void keep_script_object(const void* member, PyObject* object);
void release_script_object(const void* member);

// Called by a script event handler's engine-side proxy when the script method
// failed (interpreter lock held). Sets "Error detected when calling '<call>'"
// when no script error is pending, logs the error with its traceback, and
// keeps it for the innermost script call on this thread, which re-raises it
// once the engine returns. The engine itself never sees the error: it must
// not unwind through engine frames. Without a script caller on this thread
// (a dispatch from the main loop's own code or a worker thread) the error
// ends with the log entry.
void script_handler_failed(const char* call_name);

// Refuses a script call whose arguments or timing break an engine
// precondition: logs "Assertion failed! (<expression>)." (module "assert",
// CRITICAL) and sets RuntimeError with that text. Interpreter lock held.
void refuse_script_call(const char* expression);

// Replaces the binding runtime's report of an overloaded call that matched no
// variant: NotImplementedError "No matching function for overloaded 'NAME'",
// NAME taken from the runtime's own message.
void raise_no_matching_overload(const char* runtime_message);

// The pending exception's traceback as text; leaves the exception pending.
std::string describe_pending_exception();
