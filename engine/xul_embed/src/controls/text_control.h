#pragma once

#include "controls/control_element.h"

// <input type="text" value maxlength>: one line of text with a caret.
// Focused, typed characters go in at the caret, Backspace and Delete remove
// a character, Left, Right, Home and End move the caret (input at each
// edit); Enter commits (change). A press puts the caret at the character
// boundary nearest the pointer.
class Text_control : public Control_element
{
public:
    using Control_element::Control_element;

    void parse_attributes() override;
    std::string get_value() const override { return m_text; }
    bool set_value(const std::string& value) override;
    std::string save_state() const override;
    void restore_state(const std::string& state) override;
    Control_outcome press(int x, int y) override;
    Control_outcome key(int key_code, uint32_t character, bool shift, bool ctrl) override;

    size_t get_caret() const { return m_caret; }

protected:
    void draw_control(cairo_t* context, const litehtml::position& box) override;

private:
    size_t character_count() const;

    std::string m_text;
    size_t m_caret = 0;     // a byte offset on a character boundary
    size_t m_max_length = 0; // in characters; 0 for no limit
    int m_scroll = 0;
};
