/* The engine in another program's window. Scripts see the window as a
 * pointer: an SDL_Window* (or an X11 window id given by a plug-in host). */
%{
#include "plugin/xul_plugin.h"
%}

%nodefaultctor Xul_plugin;
%nodefaultdtor Xul_plugin;
class Xul_plugin
{
public:
    static Xul_plugin* get_instance();
};

%extend Xul_plugin {
    void* get_window() { return reinterpret_cast<void*>($self->get_window().handle); }
    bool set_window(void* window) { return $self->set_window(Host_window::from_sdl(window)); }
}
