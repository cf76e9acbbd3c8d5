/*
 * Keeps the single window a plug-in host hands over and passes it to the game hub's render context
 * when that context exists.
 */
#include "plugin/xul_plugin.h"

#include "core/assertion.h"
#include "hub/game_hub.h"

Xul_plugin* Xul_plugin::get_instance()
{
    static Xul_plugin* instance = new Xul_plugin();
    return instance;
}

bool Xul_plugin::set_window(Host_window window)
{
    const bool same = window.kind == m_window.kind && window.handle == m_window.handle;
    if (m_window && !same)
    {
        REFUSE("assert", "Assertion failed! (%s).", "m_window == NULL || m_window == window");
        return false;
    }
    // A repeated window returns true without reaching the render context again.
    if (same)
        return true;
    m_window = window;
    if (Game_hub::is_initialized() && Game_hub::get_instance()->get_render_context())
        Game_hub::get_instance()->get_render_context()->set_window(window);
    return true;
}
