#pragma once

#include <string>

class Ui_window;

// What a document's handler (`onclick="module:function"`) is called with:
// the event's type ("click", "change", "keydown", ...), its window, the id
// of the element it happened to (the nearest element with an id, from the
// target up; empty for none), the value of the control it concerns, and the
// pointer, button and key details of the input behind it. Buttons: 0 left,
// 1 middle, 2 right. Positions are relative to the window. The event keeps
// its window alive.
class Ui_event
{
public:
    Ui_event(const std::string& type, Ui_window* window);
    ~Ui_event();

    Ui_event(const Ui_event&) = delete;
    Ui_event& operator=(const Ui_event&) = delete;

    const std::string& get_type() const { return m_type; }
    Ui_window* get_window() const { return m_window; }
    const std::string& get_element_id() const { return m_element_id; }
    const std::string& get_value() const { return m_value; }
    int get_x() const { return m_x; }
    int get_y() const { return m_y; }
    int get_button() const { return m_button; }
    int get_click_count() const { return m_click_count; }
    int get_delta() const { return m_delta; }
    int get_key_code() const { return m_key_code; }
    // The character typed (UTF-8), empty for none.
    const std::string& get_char() const { return m_char; }
    bool is_shift() const { return m_shift; }
    bool is_ctrl() const { return m_ctrl; }
    bool is_alt() const { return m_alt; }

    // Filled in by the window's document.
    std::string m_element_id;
    std::string m_value;
    int m_x = 0;
    int m_y = 0;
    int m_button = 0;
    int m_click_count = 0;
    int m_delta = 0;
    int m_key_code = 0;
    std::string m_char;
    bool m_shift = false;
    bool m_ctrl = false;
    bool m_alt = false;

private:
    std::string m_type;
    Ui_window* m_window;
};
