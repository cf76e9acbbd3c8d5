#pragma once

#include <memory>
#include <string>

struct _object;
typedef struct _object PyObject;
class Ui_event;

// Document handlers: an attribute `onclick="module:function"` names a
// function of a script module (imported through the resource importer, so
// from the game's data) that is called with one Ui_event. The text is never
// evaluated: anything but a module path, a colon and a function name is
// refused. A missing module or function is logged once per handler text; a
// handler that raises is dealt with as a script listener that raises (logged
// with its traceback, raised again from the innermost script call into the
// engine).
namespace Ui_handlers {

// Wraps an event for scripts, taking it over; installed by the script
// module _xul_embed when it initialises.
using Event_wrapper = PyObject* (*)(Ui_event* event);
void set_event_wrapper(Event_wrapper wrapper);

// Whether the text has the form of a handler.
bool is_handler_text(const std::string& text);
// Calls the handler; false when it could not be called or raised.
bool call(const std::string& handler, std::unique_ptr<Ui_event> event);

} // namespace Ui_handlers
