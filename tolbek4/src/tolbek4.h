#pragma once

#include "events/event.h"

#include <memory>
#include <string>

class Adventure_scene;
class Adventure_scene_factory;
class Effect;
class Game_hub;
class Scene;
class Timers;
class Tolbek_render;

// The game object that the start script makes: it starts the game hub as
// "kelvara", installs the adventure scenes and the game's renderer, and does
// each frame's work on the hub's "idle": real time, fixed 0.02 s steps of
// game time (scene, "update" listeners, update group), slide scrolling, the
// viewport of the water effects, and the frame. Main thread only.
//
// Dispatches "render_and_update_activated" when updating and rendering are
// both on again.
class Tolbek4 : public Event_listener, public Event_target
{
public:
    static constexpr double k_step = 0.02;
    static constexpr double k_longest_frame = 0.1;

    Tolbek4();
    ~Tolbek4() override;

    Tolbek4(const Tolbek4&) = delete;
    Tolbek4& operator=(const Tolbek4&) = delete;

    // Starts the hub, the renderer and the timers; with `plugin` in the
    // plug-in host's window (Xul_plugin's), without the interface, frames
    // drawn on "paint". False (logged) when the hub could not start.
    bool init(bool plugin);
    // The hub's main loop, until the window closes.
    void run();
    void handle_event(Event& event) override;

    // The scene as an adventure scene; null for another kind.
    static Adventure_scene* cast_to_adventure_scene(Scene* scene);
    void pause() { m_paused = true; }
    void resume() { m_paused = false; }
    bool is_paused() const { return m_paused; }
    // Counts updating and rendering up or down; neither may go above 1
    // (refused, logged, false).
    bool enable_update_render(bool update, bool render);
    Timers* get_timer_manager() const { return m_timers.get(); }
    Tolbek_render* get_tolbek_render() const { return m_render; }
    // "off", "left", "right", "up" or "down": scrolls the current scene by
    // 20 (left/right) or 10 (up/down) scenery pixels a frame; refused
    // (logged, false) for other texts.
    bool slide_cut_out(const std::string& slide_type);
    const std::string& get_slide_type() const { return m_slide_type; }

    // One frame, as on "idle".
    void frame();
    double get_step_accumulator() const { return m_step_accumulator; }
    // Where frames take the time from: the performance timer unless a test
    // sets another clock (null restores it).
    void set_clock(double (*clock)()) { m_clock = clock; }

private:
    void advance_real_time();
    void run_steps();
    void slide();
    void render_frame();
    double now() const;

    Game_hub* m_game_hub = nullptr;
    std::unique_ptr<Adventure_scene_factory> m_scene_factory;
    Tolbek_render* m_render = nullptr;
    std::string m_slide_type = "off";
    float m_frame_elapsed = 0.0f;
    double m_last_time = 0.0;
    double m_step_accumulator = 0.0;
    Effect* m_water = nullptr;
    Effect* m_invisible = nullptr;
    double m_effect_time = 0.0;
    bool m_speed_up = false;
    bool m_slow_down = false;
    bool m_paused = false;
    int m_render_enabled = 1;
    int m_update_enabled = 1;
    std::unique_ptr<Timers> m_timers;
    double (*m_clock)() = nullptr;
    // Frames left before the game quits by itself (ENGINE_EXIT_AFTER_FRAMES); -1: never.
    long m_frames_to_run = -1;
};
