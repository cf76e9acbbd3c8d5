#pragma once

#include "device/render_context.h"

// The engine inside another program's window (a plug-in host such as
// embed_host): keeps the one window the host gives and hands it to the game
// hub's render context. The host never changes windows: another window
// after the first is refused. Main thread only.
class Xul_plugin
{
public:
    // The singleton, made on first use.
    static Xul_plugin* get_instance();

    Host_window get_window() const { return m_window; }
    // Stores the window and, when the game hub exists, lets its render
    // context draw into it. The window already stored changes nothing;
    // another one is refused (false, logged).
    bool set_window(Host_window window);

private:
    Xul_plugin() = default;
    ~Xul_plugin() = delete;

    Host_window m_window;
};
