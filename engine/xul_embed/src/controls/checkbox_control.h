#pragma once

#include "controls/control_element.h"

// <input type="checkbox">: a click or Space toggles it (input and change).
// Its value reads "true" or "false"; "true", "1", "on" and "checked" set it.
class Checkbox_control : public Control_element
{
public:
    using Control_element::Control_element;

    void parse_attributes() override;
    std::string get_value() const override;
    bool set_value(const std::string& value) override;
    Control_outcome release(int x, int y, bool inside) override;
    Control_outcome key(int key_code, uint32_t character, bool shift, bool ctrl) override;

protected:
    void draw_control(cairo_t* context, const litehtml::position& box) override;

private:
    Control_outcome toggle();

    bool m_checked = false;
};
