#pragma once

#include "controls/control_element.h"

#include <vector>

// <select> with <option value>text</option> children (in <optgroup>s too):
// shows the selected option (the one marked `selected`, else the first). A
// press, Enter or Space open the list of options in a popup below it;
// focused, Up, Down, Home and End choose another option (input and change).
class Select_control : public Control_element
{
public:
    struct Option
    {
        std::string value; // its value attribute, else its text
        std::string text;
        bool disabled = false;
    };

    using Control_element::Control_element;

    std::vector<Option> get_options() const;
    int get_selected_index() const;
    // Selects an option; an outcome with input and change when it differs.
    Control_outcome select(int index);

    std::string get_value() const override;
    bool set_value(const std::string& value) override;
    std::string save_state() const override;
    void restore_state(const std::string& state) override;
    Control_outcome press(int x, int y) override;
    Control_outcome key(int key_code, uint32_t character, bool shift, bool ctrl) override;

protected:
    void draw_control(cairo_t* context, const litehtml::position& box) override;

private:
    mutable int m_selected = -1; // -1: as the markup says
};
