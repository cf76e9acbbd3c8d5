#pragma once

#include <string>

class Ui_window;

// What scripts do with the interface's windows (the script class
// Ui_window). Each operation on a closed window, a missing element or a
// bad argument is refused: logged and false or empty, which scripts get as
// RuntimeError with the logged text.
namespace Window_scripting {

// A top-level window (or popup) at (x, y) of width x height showing the
// document resource, laid out at once and shown, without the focus. The
// window holds itself open until closed; a caller keeping it adds a
// reference. Null with the reason when refused.
Ui_window* open_window(const std::string& document, int x, int y, int width, int height, bool popup,
                       std::string& problem);
// The same, refusing (logged) instead of reporting.
Ui_window* open(const std::string& document, int x, int y, int width, int height, bool popup);

bool close(Ui_window* window);
bool is_closed(Ui_window* window);
// Opens another document in the window.
bool navigate(Ui_window* window, const std::string& document);
bool show(Ui_window* window, bool visible);
bool is_visible(Ui_window* window);
bool move(Ui_window* window, int x, int y);
bool resize(Ui_window* window, int width, int height);
// Takes the focus as a press would, unless a modal window holds it.
bool focus(Ui_window* window);
int get_x(Ui_window* window);
int get_y(Ui_window* window);
int get_width(Ui_window* window);
int get_height(Ui_window* window);

bool set_text(Ui_window* window, const std::string& id, const std::string& text);
std::string get_text(Ui_window* window, const std::string& id);
bool set_attribute(Ui_window* window, const std::string& id, const std::string& name, const std::string& value);
std::string get_attribute(Ui_window* window, const std::string& id, const std::string& name);
bool set_value(Ui_window* window, const std::string& id, const std::string& value);
std::string get_value(Ui_window* window, const std::string& id);
bool set_class(Ui_window* window, const std::string& id, const std::string& class_names);

} // namespace Window_scripting
