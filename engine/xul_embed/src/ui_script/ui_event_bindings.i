/* What document handlers are called with. The engine hands each event to
 * its handler as an owned script object, so a handler may keep it. */
%{
#include "ui_script/handler_calls.h"
#include "ui_script/ui_event.h"

namespace {

PyObject* script_ui_event(Ui_event* event)
{
    return SWIG_NewPointerObj(SWIG_as_voidptr(event), SWIGTYPE_p_Ui_event, SWIG_POINTER_OWN);
}

} // namespace
%}

%nodefaultctor Ui_event;
class Ui_event
{
public:
    ~Ui_event();
    const std::string& get_type() const;
    Ui_window* get_window() const;
    const std::string& get_element_id() const;
    const std::string& get_value() const;
    int get_x() const;
    int get_y() const;
    int get_button() const;
    int get_click_count() const;
    int get_delta() const;
    int get_key_code() const;
    const std::string& get_char() const;
    bool is_shift() const;
    bool is_ctrl() const;
    bool is_alt() const;
};

%init %{
  Ui_handlers::set_event_wrapper(script_ui_event);
%}
