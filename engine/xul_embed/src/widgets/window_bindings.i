/* The interface's windows as scripts see them. A script object holds a
 * reference on its window, so a closed window stays valid as an object:
 * everything but is_closed is then refused. */
%{
#include "embed/window_scripting.h"
#include "widgets/ui_window.h"
%}

/* Every window handed to a script carries a reference of the script's. */
%typemap(out) Ui_window* %{
  if ($1)
    $1->add_ref();
  $result = SWIG_NewPointerObj(SWIG_as_voidptr($1), $descriptor(Ui_window*), $1 ? SWIG_POINTER_OWN : 0);
%}
%feature("unref") Ui_window "$this->release();"

%nodefaultctor Ui_window;
class Ui_window
{
};

%extend Ui_window {
    static Ui_window* open(const std::string& document, int x, int y, int width, int height, bool popup = false) {
        return Window_scripting::open(document, x, y, width, height, popup);
    }
    bool close() { return Window_scripting::close($self); }
    bool is_closed() { return Window_scripting::is_closed($self); }
    bool navigate(const std::string& document) { return Window_scripting::navigate($self, document); }
    bool show(bool visible) { return Window_scripting::show($self, visible); }
    bool is_visible() { return Window_scripting::is_visible($self); }
    bool move(int x, int y) { return Window_scripting::move($self, x, y); }
    bool resize(int width, int height) { return Window_scripting::resize($self, width, height); }
    bool focus() { return Window_scripting::focus($self); }
    int get_x() { return Window_scripting::get_x($self); }
    int get_y() { return Window_scripting::get_y($self); }
    int get_width() { return Window_scripting::get_width($self); }
    int get_height() { return Window_scripting::get_height($self); }
    bool set_text(const std::string& id, const std::string& text) {
        return Window_scripting::set_text($self, id, text);
    }
    std::string get_text(const std::string& id) { return Window_scripting::get_text($self, id); }
    bool set_attribute(const std::string& id, const std::string& name, const std::string& value) {
        return Window_scripting::set_attribute($self, id, name, value);
    }
    std::string get_attribute(const std::string& id, const std::string& name) {
        return Window_scripting::get_attribute($self, id, name);
    }
    bool set_value(const std::string& id, const std::string& value) {
        return Window_scripting::set_value($self, id, value);
    }
    std::string get_value(const std::string& id) { return Window_scripting::get_value($self, id); }
    bool set_class(const std::string& id, const std::string& class_names) {
        return Window_scripting::set_class($self, id, class_names);
    }
}
