/*
 * Builds, runs and tears down the one Game_hub. init_instance constructs it and calls initialise,
 * which opens the rotated log, reads the settings, installs the crash handler, then creates the
 * render context, audio context, effects, animation manager, scene manager, optional embedded
 * interface and media controller in that order. run processes window events and dispatches idle
 * until an event sets m_quit. release destroys the members in a fixed order and then deletes the
 * hub.
 */
#include "hub/game_hub.h"

#include "audio/audio_context.h"
#include "config/config_file.h"
#include "core/assertion.h"
#include "core/log.h"
#include "core/system_info.h"
#include "crash/crash_files.h"
#include "crash/crash_handler.h"
#include "embed/xul_embed.h"
#include "hub/window_settings.h"
#include "media/media_controller.h"
#include "models/animation.h"
#include "render/render_group.h"
#include "render/texture_layer.h"
#include "resources.h"
#include "scene/scene_manager.h"
#include "tasks/task_queue.h"
#include "time/update_group.h"

#include <cstdio>

namespace {

const char* const k_module = "game_hub";

struct Default_setting
{
    const char* key;
    const char* value;
};

// init_config adds each of these only when the key is missing, so an existing value is kept even
// when unusable; of these keys, only the three window settings are checked later, by
// read_window_settings.
const Default_setting k_defaults[] = {
    {"graphics.fullscreen", k_default_fullscreen},
    {"graphics.width", k_default_width},
    {"graphics.height", k_default_height},
    {"graphics.shadows", "true"},
    {"sound.volume_ambient", "0"},
    {"sound.volume_music", "-2000"},
    {"sound.volume_speech", "0"},
    {"sound.volume_sfx", "0"},
    {"options.text_speech", "0"},
    {"options.autosave_slots", "10"},
    {"options.autosave", "true"},
    {"options.automatic_inventory", "true"},
    {"options.brekko_view_mouse", "true"},
};

} // namespace

Game_hub* Game_hub::m_game_hub = nullptr;

Game_hub* Game_hub::init_instance(const std::string& game_id, Host_window window, bool use_ui)
{
    // A second call is logged through DATA_CHECK and returns null, and the existing hub stays in
    // place.
    if (!DATA_CHECK(m_game_hub == NULL))
        return nullptr;
    m_game_hub = new Game_hub(game_id, use_ui);
    // m_game_hub is set before initialise runs, so get_instance already returns the hub during
    // initialisation.
    m_game_hub->initialise(window);
    return m_game_hub;
}

Game_hub* Game_hub::get_instance()
{
    DATA_CHECK(m_game_hub != NULL);
    return m_game_hub;
}

bool Game_hub::is_initialized()
{
    return m_game_hub != nullptr;
}

Game_hub::Game_hub(const std::string& game_id, bool use_ui)
    : m_game_id(game_id), m_use_ui(use_ui), m_texture_layers(std::make_unique<Texture_layers>()),
      m_load_queue(std::make_unique<Task_queue>(1)), m_render_group(std::make_unique<Render_group>()),
      m_update_group(std::make_unique<Update_group>())
{
}

Game_hub::~Game_hub()
{
    ENGINE_ASSERT(m_render_context == NULL);
    ENGINE_ASSERT(m_audio_context == NULL);
    ENGINE_ASSERT(m_media_controller==NULL);
    ENGINE_ASSERT(m_scene_manager == NULL);
}

void Game_hub::initialise(Host_window window)
{
    // Whatever the hub meets on the way (an unusable setting, a missing data
    // folder, an effect that does not compile) is logged and worked around;
    // the hub still starts, so the script that made it hears of none of it.
    Handled_refusals handled;
    // The log is opened first so that the settings, the crash handler and the device setup can
    // report; its path also gives the crash handler its run number.
    const std::string log_path = Log::open_rotated(get_app_data_path(), m_game_id);
    init_config();
    install_crash_handler(log_path);

    if (System_info::file_exists("version"))
        LOG_INFO(k_module, "%s", System_info::read_file("version").c_str());

    m_render_context = Render_context::create_render_context();
    Mouse_event::set_render_size_source(this);
    // Three cases: a host window is drawn into as given; with no window and no interface a hidden
    // 100 x 100 window is used; otherwise the size and full-screen flag come from the checked
    // settings.
    if (window)
        m_render_context->set_window(window);
    else if (!m_use_ui)
    {
        m_render_context->set_fullscreen(false);
        m_render_context->set_visible(false);
        m_render_context->set_resolution(100, 100);
        m_render_context->set_window_title(m_game_id);
    }
    else
    {
        // read_window_settings may replace unusable values in m_config with their defaults, so a
        // later write_config stores the replaced values.
        const Window_settings settings =
            read_window_settings(*m_config, m_render_context->get_largest_display_mode());
        m_render_context->set_fullscreen(settings.fullscreen);
        m_render_context->set_resolution(settings.width, settings.height);
        m_render_context->set_window_title(m_game_id);
    }
    m_render_context->init();
    m_render_context->add_event_listener("window_close", this);

    m_audio_context.reset(Audio_context::create_audio_context());
    // The audio context attaches to the host window's handle when one was given, otherwise to the
    // window the render context made, so init above must come first.
    m_audio_context->set_window(window ? reinterpret_cast<void*>(window.handle) : m_render_context->get_window());
    // init may return no listener; the distance factor is set only when it returns one.
    if (Audio_3d_listener* listener = m_audio_context->init())
        listener->set_distance_factor(0.01f);

    // Reads the resource registry, so Resources must already exist and hold the mounted data when
    // the hub is made.
    register_effects();
    Animation_manager::init_instance();
    m_scene_manager = std::make_unique<Scene_manager>();
    if (m_use_ui)
        Xul_embed::get_instance()->init();

    m_media_controller = std::make_unique<Media_controller>(m_audio_context.get());
    // The audio context keeps a raw pointer to the controller; release resets the controller
    // before the audio context.
    m_audio_context->m_media_controller = m_media_controller.get();
    LOG_INFO(k_module, "initialization finished");
}

void Game_hub::install_crash_handler(const std::string& log_path)
{
    Crash_settings settings;
    settings.folder = get_app_data_path();
    settings.game_id = m_game_id;
    settings.run_number = Crash_files::run_number_of_log(log_path, m_game_id);
    settings.log_path = log_path;
    settings.full_memory =
        m_config->has_value("debug.minidump_fullmemory") && m_config->get_value_bool("debug.minidump_fullmemory");
    Crash_handler::install(settings);
    const std::string previous = Crash_handler::get_previous_report();
    if (previous.empty())
        return;
    LOG_INFO(k_module, "the previous run crashed; report: %s", previous.c_str());
    std::fprintf(stderr, "game: the previous run crashed; report: %s\n", previous.c_str());
}

std::string Game_hub::get_crash_report() const
{
    return Crash_handler::get_previous_report();
}

void Game_hub::register_effects()
{
    for (const std::string& id : Resources::get_instance()->find_resources("effects/*.fx"))
    {
        const size_t slash = id.rfind('/');
        std::string name = slash == std::string::npos ? id : id.substr(slash + 1);
        // Cuts the three-character extension: effects/water.fx registers as water, and a name
        // shorter than three characters becomes empty.
        name.resize(name.size() >= 3 ? name.size() - 3 : 0);
        m_render_context->register_effect(name, id);
    }
}

void Game_hub::release()
{
    ENGINE_ASSERT(m_game_hub != NULL);
    Game_hub* hub = m_game_hub;
    hub->m_load_queue->suspend();

    // The interface goes first: its windows hold texture layers and listen
    // to the render context.
    if (Xul_embed::is_initialized())
        Xul_embed::get_instance()->release();
    hub->m_scene_manager.reset();
    // Unregisters the hub as the render size source before the hub itself is deleted below.
    Mouse_event::set_render_size_source(nullptr);
    hub->m_render_context.reset();
    hub->m_media_controller.reset();
    hub->m_audio_context.reset();
    Animation_manager::release();

    hub->m_texture_layers.reset();
    hub->m_config.reset();
    hub->m_load_queue.reset();
    hub->m_render_group.reset();
    hub->m_update_group.reset();

    delete hub;
    m_game_hub = nullptr;
    LOG_INFO(k_module, "shutdown complete");
    Log::close();
}

void Game_hub::handle_event(Event& event)
{
    // Any event sets the flag; initialise registers the hub only for window_close on its render
    // context. run sees the flag after finishing its current pass.
    m_quit = true;
}

void Game_hub::quit()
{
    Event event("window_close", m_render_context.get());
    m_render_context->dispatch_event(event);
}

void Game_hub::run()
{
    // The flag is checked once per pass, so the idle of the pass that heard window_close is still
    // dispatched.
    while (!m_quit)
    {
        m_render_context->process_events(true);
        Event idle("idle", this);
        dispatch_event(idle);
    }
}

void Game_hub::update(float elapsed)
{
    m_update_group->update(elapsed);
}

void Game_hub::render(Render_context* render_context)
{
    m_render_group->render(render_context);
}

Config_file* Game_hub::get_config()
{
    return m_config.get();
}

void Game_hub::init_config()
{
    m_config = std::make_unique<Config_file>();
    // get_app_data_path ends in '/' and creates the folder, so the file is the game id plus .conf
    // inside the user's data folder.
    const std::string path = get_app_data_path() + m_game_id + ".conf";
    if (System_info::file_exists(path))
        m_config->read_file(path);
    for (const Default_setting& setting : k_defaults)
        if (!m_config->has_value(setting.key))
            m_config->set_value(setting.key, setting.value);
}

void Game_hub::write_config()
{
    if (m_config)
        m_config->write_file(get_app_data_path() + m_game_id + ".conf");
}

std::string Game_hub::get_app_data_path()
{
    const std::string path = System_info::get_appdata_dir() + m_game_id + "/";
    // Creates each ancestor in turn; starting the search at index 1 skips a leading '/', so the
    // root itself is never a prefix. For /home/u/ and game g the prefixes are /home, /home/u and
    // /home/u/g.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    {
        const std::string prefix = path.substr(0, slash);
        if (!System_info::directory_exists(prefix))
            System_info::create_directory(prefix);
    }
    return path;
}

void Game_hub::get_render_size(long& width, long& height) const
{
    // Zero before the render context exists and after release resets it.
    width = m_render_context ? m_render_context->get_width() : 0;
    height = m_render_context ? m_render_context->get_height() : 0;
}
