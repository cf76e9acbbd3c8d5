#pragma once

#include "device/render_context.h"
#include "events/event.h"
#include "events/mouse_event.h"

#include <memory>
#include <string>

class Audio_context;
class Config_file;
class Media_controller;
class Render_group;
class Scene_manager;
class Task_queue;
class Texture_layers;
class Update_group;

// The engine's central singleton: made by the game's start script with the
// game's id, it sets up the per-user data folder, the log, the settings, the
// window with its render context, the audio context, the effect registry,
// the scene manager and the media controller; it owns them, runs the main
// loop and tears everything down in a fixed order on release.
//
// As an event target it dispatches "idle" once per pass of the main loop,
// and "update" when the game module steps its game time. It listens for
// "window_close" on its render context and then leaves the loop.
class Game_hub : public Event_listener, public Event_target, private Mouse_event::Render_size_source
{
public:
    // Makes the hub and runs its initialisation. With a host window the
    // engine draws into it; without the embedded user interface the window
    // is a hidden 100 x 100 one. Null (logged) when a hub exists already.
    static Game_hub* init_instance(const std::string& game_id, Host_window window = Host_window(),
                                   bool use_ui = true);
    // The hub; null (logged) before init_instance.
    static Game_hub* get_instance();
    static bool is_initialized();
    // Tears the hub down; "shutdown complete" is the log's last entry.
    static void release();

    void handle_event(Event& event) override;
    ~Game_hub() override;
    // Dispatches "window_close" through the render context, so that every
    // listener of it hears; the hub then leaves its loop.
    virtual void quit();
    // The settings; null before init_config.
    virtual Config_file* get_config();
    // Writes the settings to the settings file.
    virtual void write_config();
    // Reads the settings file (when there is one) and adds the defaults of
    // the keys it lacks.
    virtual void init_config();

    // Until quit: process the window's events, then dispatch "idle".
    void run();
    void update(float elapsed);
    // Draws the render group.
    void render(Render_context* render_context);

    Render_context* get_render_context() { return m_render_context.get(); }
    Audio_context* get_audio_context() { return m_audio_context.get(); }
    Media_controller* get_media_controller() { return m_media_controller.get(); }
    Task_queue* get_load_queue() { return m_load_queue.get(); }
    Scene_manager* get_scene_manager() { return m_scene_manager.get(); }
    Texture_layers* get_texture_layers() { return m_texture_layers.get(); }
    Render_group* get_render_group() { return m_render_group.get(); }
    Update_group* get_update_group() { return m_update_group.get(); }
    const std::string& get_game_id() const { return m_game_id; }
    bool uses_ui() const { return m_use_ui; }
    // The user's data folder for this game, created when missing; ends in "/".
    std::string get_app_data_path();
    // The crash report the previous run left; empty when it ended without
    // crashing.
    std::string get_crash_report() const;

private:
    Game_hub(const std::string& game_id, bool use_ui);
    void initialise(Host_window window);
    void install_crash_handler(const std::string& log_path);
    void register_effects();
    void get_render_size(long& width, long& height) const override;

    static Game_hub* m_game_hub;

    std::string m_game_id;
    std::unique_ptr<Config_file> m_config;
    bool m_quit = false;
    bool m_use_ui = true;
    std::unique_ptr<Render_context> m_render_context;
    std::unique_ptr<Audio_context> m_audio_context;
    std::unique_ptr<Media_controller> m_media_controller;
    std::unique_ptr<Scene_manager> m_scene_manager;
    std::unique_ptr<Texture_layers> m_texture_layers;
    std::unique_ptr<Task_queue> m_load_queue;
    std::unique_ptr<Render_group> m_render_group;
    std::unique_ptr<Update_group> m_update_group;
};
