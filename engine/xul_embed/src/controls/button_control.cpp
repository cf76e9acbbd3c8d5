/*
 * Keeps a button's value in its value attribute, and turns Enter or a typed space into a click
 * outcome; any other key gives an empty outcome.
 */
#include "controls/button_control.h"

#include "events/key_event.h"

std::string Button_control::get_value() const
{
    const char* value = get_attr("value");
    return value ? value : "";
}

bool Button_control::set_value(const std::string& value)
{
    set_attr("value", value.c_str());
    return true;
}

Control_outcome Button_control::key(int key_code, uint32_t character, bool, bool)
{
    Control_outcome outcome;
    if (key_code == vk_RETURN || character == ' ')
        outcome.click = true;
    return outcome;
}
