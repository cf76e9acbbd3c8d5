#pragma once

#include "controls/control_element.h"

// <button>: its content is laid out and drawn as any element's; focused,
// Enter or Space activate it as a click does.
class Button_control : public Control_element
{
public:
    using Control_element::Control_element;

    std::string get_value() const override;
    bool set_value(const std::string& value) override;
    Control_outcome key(int key_code, uint32_t character, bool shift, bool ctrl) override;

protected:
    void draw_control(cairo_t* context, const litehtml::position& box) override {}
};
