#pragma once

#include <memory>
#include <string>

class Window_manager;

// Starts and stops the embedded user interface: HTML/CSS documents laid
// out by litehtml and painted with cairo and pango into texture layers over
// the scene. It owns the Window_manager. The game hub calls `init` while it
// initialises (after the scene manager) and `release` first when it shuts
// down. Main thread only.
class Xul_embed
{
public:
    static constexpr const char* k_start_page = "gui/start.html";
    static constexpr const char* k_script_path = "resimporter:gui/python";

    // The singleton, made on first use with a new window manager.
    static Xul_embed* get_instance();
    static bool is_initialized();

    // Makes the layout context with the master stylesheet, puts the
    // interface's script folder (k_script_path) on the module search path
    // once, and opens the start page at the game window's size (a missing
    // start page is logged and leaves no window). Refused (false, logged)
    // when already initialised or without a game hub.
    bool init();
    // Closes every window and destroys the window manager.
    void release();
    // Null after release.
    Window_manager* get_window_manager() const { return m_window_manager.get(); }
    // The folder the interface keeps its files in: the hub's data folder.
    std::string get_profile_directory() const;
    // Builds every open document again with the texts of the current
    // language (after the text database was loaded for another one).
    void reload_texts();

private:
    Xul_embed();
    ~Xul_embed() = delete;

    std::unique_ptr<Window_manager> m_window_manager;
    bool m_initialized = false;
};
