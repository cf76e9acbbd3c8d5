#pragma once

#include "controls/control_element.h"

// <input type="range" min max step value>: a thumb on a track. Values are
// clamped to [min, max] and snapped to min + n * step; attributes that are
// no numbers, a step that is not positive or a max below min are logged and
// the defaults (0, 100, 1, the middle) used. A press on the track moves the
// thumb there and drags it (input at each new value, change on release when
// the value differs from the one at the press); focused, the arrow keys
// step, Page Up and Page Down move a tenth, Home and End go to the ends
// (input and change at once).
class Range_control : public Control_element
{
public:
    static constexpr int k_thumb_width = 10;

    using Control_element::Control_element;

    void parse_attributes() override;
    std::string get_value() const override;
    bool set_value(const std::string& value) override;
    Control_outcome press(int x, int y) override;
    Control_outcome drag(int x, int y) override;
    Control_outcome release(int x, int y, bool inside) override;
    Control_outcome key(int key_code, uint32_t character, bool shift, bool ctrl) override;

    double get_number() const { return m_value; }
    double get_minimum() const { return m_minimum; }
    double get_maximum() const { return m_maximum; }
    double get_step() const { return m_step; }
    // The value clamped into the range and snapped to the step.
    double snap(double value) const;

protected:
    void draw_control(cairo_t* context, const litehtml::position& box) override;

private:
    Control_outcome move_to(double value);
    double value_at(int x) const;

    double m_minimum = 0;
    double m_maximum = 100;
    double m_step = 1;
    double m_value = 50;
    double m_value_at_press = 50;
};
