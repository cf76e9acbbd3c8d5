/*
 * Runs the game module on top of the game hub. init creates the hub, listens for idle, input and
 * render context events, and sets up the renderer, timers, scene factory and shader effects. Each
 * idle, and each paint in a plug-in host, runs frame: slide the scenery, advance real time, run
 * fixed game steps while updating is enabled and not paused, then render. Game time moves in whole
 * k_step steps drawn from an accumulator, so speeding up or slowing down changes how many steps
 * run, never their length. enable_update_render counts enables against disables; frame updates or
 * renders only while the matching count is at least one.
 */
#include "tolbek4.h"

#include "adventure_scene_factory.h"
#include "config/config_file.h"
#include "core/assertion.h"
#include "core/log.h"
#include "device/render_context.h"
#include "effects/effect.h"
#include "events/key_event.h"
#include "hub/game_hub.h"
#include "plugin/xul_plugin.h"
#include "render/osd.h"
#include "resources.h"
#include "scene/adventure_scene.h"
#include "scene/scene_manager.h"
#include "sprites/scenery.h"
#include "time/clocks.h"
#include "time/timers.h"
#include "time/update_group.h"
#include "tolbek_render.h"

#include <clocale>
#include <cmath>
#include <cstdlib>

namespace {

const char* const k_module = "tolbek4";
// Key codes for page up and page down, which set the speed change in handle_event.
constexpr int k_page_up = 33;
constexpr int k_page_down = 34;
// The destructor walks this same list to remove the listeners, so an event added here is removed
// there too.
const char* const k_render_events[] = {"key_down", "key_up",    "button_down",  "button_up",
                                       "mouse_move", "mouse_wheel", "context_reset"};

// A missing effect is skipped, so either shader may be absent.
void set_viewport(Effect* effect, float scroll, float scale)
{
    if (!effect)
        return;
    effect->set_float(effect->get_parameter_handle("p_viewport_scroll"), scroll);
    effect->set_float(effect->get_parameter_handle("p_viewport_scale"), scale);
}

} // namespace

Tolbek4::Tolbek4() = default;

// Takes down in reverse of init; listeners are removed while the hub and its context can still be
// reached, and paint only if it was added, as in a plug-in host.
Tolbek4::~Tolbek4()
{
    m_timers.reset();
    if (m_render)
        Adventure_render::release();
    m_render = nullptr;
    if (m_game_hub)
    {
        m_game_hub->remove_event_listener("idle", this);
        if (Render_context* context = m_game_hub->get_render_context())
        {
            for (const char* type : k_render_events)
                context->remove_event_listener(type, this);
            if (context->has_event_listener("paint", this))
                context->remove_event_listener("paint", this);
        }
        Game_hub::release();
    }
    // The factory goes last, after the hub whose scene manager was given a pointer to it has been
    // released.
    m_scene_factory.reset();
}

bool Tolbek4::init(bool plugin)
{
    // A plug-in host draws the game in its own window, without the interface.
    const Host_window window = plugin ? Xul_plugin::get_instance()->get_window() : Host_window();
    // A null hub ends init with false and nothing else set up.
    m_game_hub = Game_hub::init_instance("kelvara", window, !plugin);
    if (!m_game_hub)
        return false;
    // The C locale keeps number parsing and formatting with a dot decimal point whatever the
    // user's locale.
    std::setlocale(LC_ALL, "C");
    if (plugin)
        m_game_hub->get_scene_manager()->disable_preloading();

    m_game_hub->add_event_listener("idle", this);
    Render_context* context = m_game_hub->get_render_context();
    for (const char* type : k_render_events)
        context->add_event_listener(type, this);
    // Only in a plug-in host does paint reach handle_event, which runs a frame for it as for idle.
    if (plugin)
        context->add_event_listener("paint", this);

    m_render = Tolbek_render::init_instance(plugin);
    m_slide_type = "off";
    m_timers = std::make_unique<Timers>();
    m_scene_factory = std::make_unique<Adventure_scene_factory>();
    m_game_hub->get_scene_manager()->set_scene_factory(m_scene_factory.get());

    Config_file* settings = m_game_hub->get_config();
    // Shadows default on; only an explicit false in graphics.shadows turns them off.
    if (m_render)
        m_render->set_shadow_render(!settings->has_value("graphics.shadows") ||
                                    settings->get_value_bool("graphics.shadows"));
    // Without its charset (logged by the renderer) the display stays off.
    if (settings->has_value("graphics.osd") && settings->get_value_bool("graphics.osd") && OSD::get_charset())
        OSD::enable();
    OSD::show_FPS(true);

    const char* cursor = "gui/mousecursor/arrow.cur";
    if (Resources::get_instance()->has_resource(cursor))
    {
        // A cursor picture that cannot be read leaves the system's cursor.
        Handled_refusals optional_cursor;
        context->set_cursor(cursor);
    }

    m_frame_elapsed = 0.0f;
    // The last time starts here, so the first frame's elapsed time is short rather than the whole
    // time since the clock began.
    m_last_time = now();
    m_step_accumulator = 0.0;
    m_speed_up = m_slow_down = m_paused = false;
    m_water = context->get_effect("water");
    m_invisible = context->get_effect("invisible");

    // The count of frames to run before quitting; strtol gives 0 for text that is no number, and 0
    // or less never quits since frame checks for more than zero.
    if (const char* frames = std::getenv("ENGINE_EXIT_AFTER_FRAMES"))
        m_frames_to_run = std::strtol(frames, nullptr, 10);
    LOG_INFO(k_module, "game module initialised");
    return true;
}

void Tolbek4::run()
{
    if (m_game_hub)
        m_game_hub->run();
}

Adventure_scene* Tolbek4::cast_to_adventure_scene(Scene* scene)
{
    // Null for any other kind of scene; callers return on null.
    return dynamic_cast<Adventure_scene*>(scene);
}

void Tolbek4::handle_event(Event& event)
{
    const std::string& type = event.get_type();
    if (type == "key_down" || type == "key_up")
    {
        // The static cast relies on only key events carrying these two types.
        const int key = static_cast<Key_event&>(event).get_key_code();
        // Releasing either key stops both, and pressing one cancels the other, so at most one of
        // the two flags is set.
        if (type == "key_up" && (key == k_page_up || key == k_page_down))
            m_speed_up = m_slow_down = false;
        else if (type == "key_down" && key == k_page_up)
            m_speed_up = true, m_slow_down = false;
        else if (type == "key_down" && key == k_page_down)
            m_slow_down = true, m_speed_up = false;
    }
    else if ((type == "idle" && event.get_target() == m_game_hub) || type == "paint")
        frame();
    else if (type == "context_reset" && m_render)
        m_render->render_context_reset();
}

bool Tolbek4::slide_cut_out(const std::string& slide_type)
{
    // Anything but the five known directions is refused and leaves the current slide unchanged.
    if (!DATA_CHECK(slide_type=="off" || slide_type=="left" || slide_type=="right" || slide_type=="up" || slide_type=="down"))
        return false;
    m_slide_type = slide_type;
    return true;
}

double Tolbek4::now() const
{
    // A clock, when set, replaces the performance timer, so frame timing can be driven from
    // outside.
    return m_clock ? m_clock() : performance_timer();
}

void Tolbek4::advance_real_time()
{
    const double time = now();
    // A long gap is capped at k_longest_frame, so a stall does not feed a burst of catch-up steps
    // into run_steps.
    m_frame_elapsed = static_cast<float>(std::min(time - m_last_time, k_longest_frame));
    m_last_time = time;
    g_real_time += m_frame_elapsed;
    m_timers->update_real_timers(g_real_time);
}

void Tolbek4::slide()
{
    if (m_slide_type == "off" || !m_game_hub)
        return;
    Adventure_scene* scene = cast_to_adventure_scene(m_game_hub->get_scene_manager()->get_current_scene());
    if (!scene)
        return;
    // Each frame moves the scenery by 20 horizontally or 10 vertically; "left" over 10 frames adds
    // 200 to x.
    int x = scene->get_scenery_offset_x(), y = scene->get_scenery_offset_y();
    if (m_slide_type == "left")
        x += 20;
    else if (m_slide_type == "right")
        x -= 20;
    else if (m_slide_type == "up")
        y += 10;
    else if (m_slide_type == "down")
        y -= 10;
    scene->set_scenery_offset(x, y);
}

void Tolbek4::run_steps()
{
    // The speed keys count only with local_user.speed_hack set true; otherwise both are cleared
    // here, before dt is scaled.
    if (m_speed_up || m_slow_down)
    {
        Config_file* settings = m_game_hub->get_config();
        if (!settings->has_value("local_user.speed_hack") || !settings->get_value_bool("local_user.speed_hack"))
            m_speed_up = m_slow_down = false;
    }
    // A 16 ms frame at 20 times speed adds 320 ms to the accumulator, so several whole steps run
    // this frame; at 0.05 it adds 0.8 ms and most frames run none.
    double dt = m_frame_elapsed;
    if (m_speed_up)
        dt *= 20.0;
    else if (m_slow_down)
        dt *= 0.05;
    m_step_accumulator += dt;
    Scene_manager* manager = m_game_hub->get_scene_manager();
    // A little slack, so that float frame times of whole steps are not cut short.
    while (m_step_accumulator >= k_step - 1e-9)
    {
        // Each step moves game time, game timers, the scene, update listeners and the hub by
        // exactly k_step, in that order; the remainder waits in the accumulator for the next
        // frame.
        g_game_time += k_step;
        m_step_accumulator -= k_step;
        m_timers->update_game_timers(g_game_time);
        if (Scene* scene = manager->get_current_scene())
            scene->update(static_cast<float>(k_step));
        Update_event update(m_game_hub, static_cast<float>(k_step));
        m_game_hub->dispatch_event(update);
        m_game_hub->update(static_cast<float>(k_step));
        m_effect_time += k_step;
    }
    // The water shader's time wraps at 1024 seconds, so the float it gets stays within 0 to 1024
    // however long play lasts.
    if (m_water)
        m_water->set_float(m_water->get_parameter_handle("g_time"),
                           static_cast<float>(std::fmod(m_effect_time, 1024.0)));
}

void Tolbek4::render_frame()
{
    Adventure_scene* scene = cast_to_adventure_scene(m_game_hub->get_scene_manager()->get_current_scene());
    if (!scene)
        return;
    // A scene without scenery is refused as an assertion, and nothing is drawn this frame.
    if (!scene->has_scenery())
    {
        REFUSE("assert", "Assertion failed! (%s).", "m_scenery");
        return;
    }
    const float width = static_cast<float>(scene->get_scenery()->get_width());
    if (width > 0)
    {
        // Scenery 2048 wide, offset -512 and a context 1024 wide give scroll 0.25 and scale 1.0;
        // zero width is skipped to avoid the division.
        const float scroll = -scene->get_scenery_offset_x() / width;
        const float scale = 2.0f * m_game_hub->get_render_context()->get_width() / width;
        set_viewport(m_invisible, scroll, scale);
        set_viewport(m_water, scroll, scale);
    }
    if (m_render)
        m_render->render();
}

void Tolbek4::frame()
{
    if (!m_game_hub || !m_timers)
        return;
    slide();
    // Real time advances every frame even when paused or not updating, so real timers keep running
    // and play resumes without a jump.
    advance_real_time();
    if (m_update_enabled >= 1 && !m_paused)
        run_steps();
    if (m_render_enabled >= 1)
        render_frame();
    // With a count of 3 the third frame quits; a count of 0 is never decremented.
    if (m_frames_to_run > 0 && --m_frames_to_run == 0)
    {
        LOG_INFO(k_module, "ENGINE_EXIT_AFTER_FRAMES reached");
        m_game_hub->quit();
    }
}

bool Tolbek4::enable_update_render(bool update, bool render)
{
    // The activated event fires only when the change brings both counts to one, not on every call
    // that leaves them there.
    const bool both_before = m_update_enabled == 1 && m_render_enabled == 1;
    if (update)
    {
        // Turning updates on from zero first brings the clock to now and empties the accumulator,
        // so the time spent disabled is not run as game steps.
        if (m_update_enabled == 0 && m_timers)
        {
            advance_real_time();
            m_step_accumulator = 0.0;
        }
        ++m_update_enabled;
    }
    else
        --m_update_enabled;
    m_render_enabled += render ? 1 : -1;
    // Counts above one mean more enables than disables; they are refused and clamped to one, while
    // counts below zero stay, so each extra disable needs its own enable.
    if (!DATA_CHECK(m_update_enabled<=1 && m_render_enabled<=1))
    {
        m_update_enabled = std::min(m_update_enabled, 1);
        m_render_enabled = std::min(m_render_enabled, 1);
        return false;
    }
    if (m_update_enabled == 1 && m_render_enabled == 1 && !both_before)
    {
        Event activated("render_and_update_activated", this);
        dispatch_event(activated);
    }
    return true;
}
