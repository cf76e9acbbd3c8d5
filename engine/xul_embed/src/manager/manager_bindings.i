/* The window manager and the Desktop, where input no window takes goes.
 * The window manager's operations take a Ui_window. */
%{
#include "manager/desktop.h"
#include "manager/window_manager.h"
%}

%include "manager/desktop.h"

/* It answers handle_event; scripts only make one, which stays inert beside
 * the interface's own. */
%feature("notabstract") Window_manager;
class Window_manager : public Event_listener
{
public:
    Window_manager();
    ~Window_manager();
    Desktop* get_desktop() const;
    bool set_window_modal(Ui_window* window, bool modal);
    bool set_window_event_transparent(Ui_window* window, bool transparent);
    Event_target* get_modal_event_target(Ui_window* window);
};
