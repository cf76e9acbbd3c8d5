#include "events/key_event.h"

#include "core/assertion.h"

namespace {

Key_event::Key_name_lookup g_key_name_lookup = nullptr;

} // namespace

Key_event::Key_event(const std::string& type, Event_target* target, int key_code, const std::string& character,
                     bool alt, bool ctrl, bool shift, unsigned int key_data)
    : Event(type, target), m_key_code(key_code), m_char(character), m_alt(alt), m_ctrl(ctrl), m_shift(shift),
      m_key_data(key_data)
{
    // A refused type is left in the event; the refusal reaches the script
    // layer, which raises instead of handing the event out.
    if (!DATA_CHECK(type=="key_down" || type=="key_up" || type=="key_char"))
        return;
}

std::string Key_event::get_key_name() const
{
    std::string name;
    if (g_key_name_lookup)
        name = g_key_name_lookup(m_key_data);
    return name.empty() ? std::string("UNKNOWN KEY") : name;
}

void Key_event::set_key_name_lookup(Key_name_lookup lookup)
{
    g_key_name_lookup = lookup;
}
