/* Events and the script-side listener.
 *
 * A script class derived from Event_listener gets an engine-side proxy (a
 * director) that forwards handle_event into the script, handing over the
 * event as its concrete script type, chosen by the type string. */
%{
#include "events/event.h"
#include "events/key_event.h"
#include "events/media_events.h"
#include "events/mouse_event.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>
#include <unordered_map>

namespace {

// Script type of each event type a script listener can receive. Concrete
// events extend Event by plain single inheritance, so an event's address is
// also the address of its concrete record.
swig_type_info* script_event_type(const std::string& event_type)
{
    struct Entry
    {
        const char* type_name;
        swig_type_info* type;
    };
    static std::unordered_map<std::string, Entry> table = {
        {"region_trigger", {"Region_trigger_event *", nullptr}},
        {"button_down", {"Mouse_event *", nullptr}},
        {"button_up", {"Mouse_event *", nullptr}},
        {"mouse_move", {"Mouse_event *", nullptr}},
        {"mouse_wheel", {"Mouse_event *", nullptr}},
        {"key_down", {"Key_event *", nullptr}},
        {"key_up", {"Key_event *", nullptr}},
        {"key_char", {"Key_event *", nullptr}},
        {"update", {"Update_event *", nullptr}},
        {"timer", {"Timer_event *", nullptr}},
        {"media", {"Media_events *", nullptr}},
        {"idle", {"Event *", nullptr}},
        {"window_close", {"Event *", nullptr}},
        {"app_activated", {"Event *", nullptr}},
        {"app_deactivated", {"Event *", nullptr}},
        {"on_initialize", {"Event *", nullptr}},
        {"action_end", {"Event *", nullptr}},
        {"on_sfx_volume_fade_end", {"Event *", nullptr}},
        {"on_audio_context_release", {"Event *", nullptr}},
        {"render_and_update_activated", {"Event *", nullptr}},
        {"annotation", {"Annotation_event *", nullptr}},
    };
    auto found = table.find(event_type);
    if (found == table.end())
        return nullptr;
    // Looked up by name: some event classes are wrapped by other parts of
    // the engine; until a class is wrapped, its events cannot be converted.
    if (!found->second.type)
        found->second.type = SWIG_TypeQuery(found->second.type_name);
    return found->second.type;
}

// The event as an unowned script object of its concrete type, or null after
// a logged refusal when the type has no script type.
PyObject* script_event_object(Event& event)
{
    swig_type_info* type = script_event_type(event.get_type());
    if (!type)
    {
        REFUSE("swig", "can't convert event '%s' to python type", event.get_type().c_str());
        return nullptr;
    }
    return SWIG_NewPointerObj(SWIG_as_voidptr(&event), type, 0);
}

// A target keeps each script listener registered with it alive (one
// reference per registration), so that a script dropping a listener it did
// not remove cannot leave the target calling a destroyed object.
void hold_script_listener(Event_listener* listener, bool hold)
{
    Swig::Director* director = dynamic_cast<Swig::Director*>(listener);
    if (!director)
        return;
    PyObject* self = director->swig_get_self();
    if (hold)
        Py_INCREF(self);
    else
        Py_DECREF(self);
}

// The target as a script object of its most derived wrapped class (a
// Timers, a Game_hub), so that a handler can use what dispatched the event;
// an Event_target when that class has no script type.
PyObject* script_target_object(Event_target* target)
{
    if (!target)
        return SWIG_Py_Void();
    char* name = abi::__cxa_demangle(typeid(*target).name(), nullptr, nullptr, nullptr);
    swig_type_info* type = name ? SWIG_TypeQuery((std::string(name) + " *").c_str()) : nullptr;
    std::free(name);
    if (type)
        return SWIG_NewPointerObj(dynamic_cast<void*>(target), type, 0);
    return SWIG_NewPointerObj(SWIG_as_voidptr(target), SWIGTYPE_p_Event_target, 0);
}

} // namespace
%}

%feature("director") Event_listener;

%typemap(out) Event_target* get_target %{
  $result = script_target_object($1);
%}

%typemap(ret) void add_event_listener %{
  hold_script_listener(arg3, true);
%}
%typemap(ret) bool remove_event_listener %{
  if (result)
    hold_script_listener(arg3, false);
%}

%script_non_null(Event_listener* listener)

/* An event the scripts cannot receive is refused: the handler is not called. */
%typemap(directorin) Event& %{
    $input = script_event_object($1_name);
    if (!$input)
        return;
%}

/* A script handler that raised: see script_handler_failed. */
%feature("director:except") Event_listener::handle_event %{
    (void)$error;
    script_handler_failed("Event_listener.handle_event");
%}

/* A script calling the abstract handle_event of its base class. */
%exception Event_listener::handle_event %{
  {
    Script_call_scope script_call;
    try {
      $action
    } catch (Swig::DirectorPureVirtualException&) {
      PyErr_SetString(PyExc_RuntimeError, "Event_listener::handle_event(event).");
      SWIG_fail;
    }
    if (!script_call.finish())
      SWIG_fail;
  }
%}

%ignore Event_target::Destruction_watch;
%ignore Event_target::operator=;

%include "events/event.h"

/* Input events. The window layer's hooks (key names, pointer clamping) are
 * the engine's own business. Building one of the wrong type is refused. */
%ignore Key_event::Key_name_lookup;
%ignore Key_event::set_key_name_lookup;
%refusing_constructor(Key_event)
%include "events/key_event.h"

%ignore Mouse_event::Render_size_source;
%ignore Mouse_event::set_render_size_source;
%refusing_constructor(Mouse_event)
%include "events/mouse_event.h"

/* Media notifications: the end of a play, an annotation of a stream. */
%include "events/media_events.h"
