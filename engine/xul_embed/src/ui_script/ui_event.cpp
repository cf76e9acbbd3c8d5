/*
 * Holds a reference on the event's window for the event's lifetime; a null window is allowed.
 */
#include "ui_script/ui_event.h"

#include "widgets/ui_window.h"

Ui_event::Ui_event(const std::string& type, Ui_window* window) : m_type(type), m_window(window)
{
    if (m_window)
        m_window->add_ref();
}

Ui_event::~Ui_event()
{
    if (m_window)
        m_window->release();
}
