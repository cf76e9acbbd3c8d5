/*
 * Starts the Game_hub singleton against a temporary game folder and a temporary user data folder
 * and checks what it builds and how it ends: settings merged with defaults, the render context and
 * its window, effects found in the resources, the run loop and quit, the run log, crash report
 * naming, and audio and media shutdown. Before each test the fixture points XDG_DATA_HOME and the
 * working directory at its two Temp_dirs and registers a filesystem resource provider; each test
 * then calls init_instance itself, and TearDown releases any hub still alive before undoing the
 * rest in reverse order.
 */
#include "gl_test_support.h"

#include "audio/audio_context.h"
#include "audio/sound_buffer.h"
#include "config/config_file.h"
#include "crash/crash_handler.h"
#include "effects/effect_parameter.h"
#include "hub/game_hub.h"
#include "media/media_controller.h"
#include "media/media_stream.h"
#include "pictures/dds_image.h"
#include "sprites/video_sprite.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>

using namespace gl_test;

namespace {

// Calls a function on every event of one type.
class Callback_listener : public Event_listener
{
public:
    // The callback runs for each event delivered; which types arrive depends only on the
    // add_event_listener calls made with this listener.
    explicit Callback_listener(std::function<void(Event&)> callback) : m_callback(std::move(callback)) {}
    void handle_event(Event& event) override { m_callback(event); }

private:
    std::function<void(Event&)> m_callback;
};

// Minimal effect source with one technique and one pass, enough for the context to register it;
// its output is never checked.
const char* const k_effect = "glsl vertex v { void main() { gl_Position = vec4(0.0); } }\n"
                             "glsl fragment f { out vec4 c; void main() { c = vec4(1.0); } }\n"
                             "technique t { pass p { vertex = v; fragment = f; } }\n";

} // namespace

// A game folder as working directory, a user data folder of its own and the
// game's resources.
class Game_hub_test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old value is kept so TearDown can put it back after the hub has read the temporary
        // folder.
        m_previous_home = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
        setenv("XDG_DATA_HOME", m_home.path().c_str(), 1);
        char cwd[4096];
        // If getcwd fails, "." is kept, and TearDown changes into that.
        m_previous_directory = getcwd(cwd, sizeof cwd) ? cwd : ".";
        // The hub starts in the game folder; an ASSERT failure here skips the test body.
        ASSERT_EQ(chdir(m_game.path().c_str()), 0);
        // Resources exist before any hub is made, and the provider resolves names such as
        // "effects/a.fx" against the game folder.
        Resources::init_instance(false);
        m_provider = std::make_unique<Filesystem_provider>(m_game.path());
        Resources::get_instance()->add_resource_provider(m_provider.get());
    }

    void TearDown() override
    {
        // Some tests release the hub themselves, so it is released here only if one is still
        // alive.
        if (Game_hub::is_initialized())
            Game_hub::release();
        // The provider is taken out of Resources before Resources is released; m_provider itself
        // is destroyed only later with the fixture.
        Resources::get_instance()->remove_resource_provider(m_provider.get());
        Resources::release();
        ASSERT_EQ(chdir(m_previous_directory.c_str()), 0);
        setenv("XDG_DATA_HOME", m_previous_home.c_str(), 1);
    }

    // Matches get_app_data_path for the id "hubgame", trailing slash included.
    std::string data_folder() const { return m_home.path() + "/hubgame/"; }

    // Returns the first file in list_files order whose name contains "-log-", or an empty string
    // if there is none, so it suits tests that leave exactly one log.
    std::string log_text() const
    {
        for (const std::string& name : System_info::list_files(data_folder()))
            if (name.find("-log-") != std::string::npos)
                return System_info::read_file(data_folder() + name);
        return std::string();
    }

    Temp_dir m_home;
    Temp_dir m_game;
    std::unique_ptr<Filesystem_provider> m_provider;
    std::string m_previous_home;
    std::string m_previous_directory;
};

TEST_F(Game_hub_test, starts_runs_and_stops_in_order)
{
    write_file(m_game.path(), "version", "demo 1.2.3");
    write_file(m_game.path(), "effects/a.fx", k_effect);
    write_file(m_game.path(), "effects/b.fx", k_effect);
    write_file(m_home.path(), "hubgame/hubgame.conf", "[graphics]\nwidth=800\n");

    // The false argument goes with the hidden 100 x 100 window checked below; the second test
    // leaves it out and gets a visible window sized by the settings.
    Game_hub* hub = Game_hub::init_instance("hubgame", Host_window(), false);
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(Game_hub::get_instance(), hub);
    EXPECT_EQ(hub->get_app_data_path(), data_folder());

    // Settings: the file's width kept, every other default added.
    Config_file* config = hub->get_config();
    ASSERT_NE(config, nullptr);
    // Only graphics.width came from the file; every other value read here is a default the hub
    // filled in.
    EXPECT_EQ(config->get_value("graphics.width"), "800");
    EXPECT_EQ(config->get_value("graphics.height"), "768");
    EXPECT_EQ(config->get_value("graphics.fullscreen"), "true");
    EXPECT_EQ(config->get_value("sound.volume_music"), "-2000");
    EXPECT_EQ(config->get_value("options.autosave_slots"), "10");
    EXPECT_EQ(config->get_value("options.brekko_view_mouse"), "true");

    // Without the user interface: a hidden 100 x 100 window titled with the id.
    Render_context* context = hub->get_render_context();
    EXPECT_EQ(context->get_width(), 100);
    EXPECT_EQ(context->get_height(), 100);
    SDL_Window* window = static_cast<SDL_Window*>(context->get_window());
    EXPECT_STREQ(SDL_GetWindowTitle(window), "hubgame");
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN);
    // Each .fx file under effects is registered by its stem: "effects/a.fx" becomes "a".
    EXPECT_EQ(context->get_effect("a")->get_file(), "effects/a.fx");
    EXPECT_EQ(context->get_effect("b")->get_file(), "effects/b.fx");
    EXPECT_NE(hub->get_load_queue(), nullptr);
    EXPECT_NE(hub->get_update_group(), nullptr);

    // quit() during the third "idle": every "window_close" listener hears,
    // and the loop ends after that pass.
    int idles = 0, closes = 0;
    // Counts passes of the loop and asks to quit on the third, so run must return after that pass
    // and not at once.
    Callback_listener on_idle([&](Event&) {
        if (++idles == 3)
            hub->quit();
    });
    Callback_listener on_close([&](Event& event) {
        ++closes;
        // window_close is sent by the render context, not the hub, which is why this listener is
        // added to the context.
        EXPECT_EQ(event.get_target(), context);
    });
    hub->add_event_listener("idle", &on_idle);
    context->add_event_listener("window_close", &on_close);
    hub->run();
    EXPECT_EQ(idles, 3);
    EXPECT_EQ(closes, 1);
    // With the flag still set, this second run returns without firing a single idle event.
    hub->run();
    EXPECT_EQ(idles, 3) << "the quit flag stays set";
    // Both listeners are stack objects, so they are taken off before release to keep the hub and
    // context from calling them afterwards.
    context->remove_event_listener("window_close", &on_close);
    hub->remove_event_listener("idle", &on_idle);

    Game_hub::release();
    EXPECT_FALSE(Game_hub::is_initialized());
    // The file holds exactly what the test wrote, so the defaults added in memory stay in memory
    // until write_config.
    EXPECT_EQ(System_info::read_file(data_folder() + "hubgame.conf"), "[graphics]\nwidth=800\n")
        << "release does not write the settings";

    const std::string log = log_text();
    const std::vector<std::string> order = {"demo 1.2.3", "GL_RENDERER: ", "GL_VERSION: ", "initialization finished",
                                            "shutdown complete"};
    // Each search starts at the previous match, so the entries must appear in this order; at is
    // set to the match itself, not past it.
    size_t at = 0;
    for (const std::string& entry : order)
    {
        const size_t found = log.find(entry, at);
        ASSERT_NE(found, std::string::npos) << entry << "\n" << log;
        at = found;
    }
    // No entry opens after "shutdown complete" and the closing tag follows it, so the log was
    // closed after the last entry.
    const std::string tail = log.substr(at);
    EXPECT_EQ(tail.find("<log:entry>"), std::string::npos) << "shutdown complete is the last entry";
    EXPECT_NE(tail.find("</log:logging>"), std::string::npos);
}

TEST_F(Game_hub_test, with_the_user_interface_the_window_follows_the_settings_and_write_config_saves_them)
{
    // fullscreen=false with a width and height yields a visible 320 x 200 window, where the first
    // test got a hidden 100 x 100 one.
    write_file(m_home.path(), "hubgame/hubgame.conf", "[graphics]\nfullscreen=false\nwidth=320\nheight=200\n");
    Game_hub* hub = Game_hub::init_instance("hubgame");
    ASSERT_NE(hub, nullptr);
    Render_context* context = hub->get_render_context();
    EXPECT_EQ(context->get_width(), 320);
    EXPECT_EQ(context->get_height(), 200);
    EXPECT_FALSE(SDL_GetWindowFlags(static_cast<SDL_Window*>(context->get_window())) & SDL_WINDOW_HIDDEN);
    // The refused call returns nullptr and leaves the first hub in place, which the lines below go
    // on using.
    EXPECT_EQ(Game_hub::init_instance("again"), nullptr) << "a second hub is refused";

    // Set as an int and read back from the file as the string "-500".
    hub->get_config()->set_value("sound.volume_sfx", -500);
    hub->write_config();
    Config_file saved;
    ASSERT_TRUE(saved.read_file(data_folder() + "hubgame.conf"));
    EXPECT_EQ(saved.get_value("sound.volume_sfx"), "-500");
    EXPECT_EQ(saved.get_value("graphics.width"), "320");
    // options.text_speech was never in the file, so write_config saves the filled-in defaults as
    // well as changed values.
    EXPECT_EQ(saved.get_value("options.text_speech"), "0");
}

TEST_F(Game_hub_test, effect_parameters_bind_textures_named_by_resource)
{
    write_file(m_game.path(), "effects/flat.fx", flat_effect("cull = none;"));
    Dds_image image;
    // The same Dds_image is encoded twice with its one 4-byte surface swapped between the two
    // texel vectors.
    std::vector<uint8_t> texels[2] = {{0, 0, 255, 255}, {255, 0, 0, 255}}; // red, blue (B, G, R, A)
    image.width = image.height = 1;
    image.surfaces.resize(1);
    for (int i = 0; i < 2; ++i)
    {
        image.surfaces[0].data = texels[i].data();
        image.surfaces[0].size = 4;
        write_file(m_game.path(), i == 0 ? "textures/red.dds" : "textures/blue.dds", encode_dds(image));
    }
    Game_hub* hub = Game_hub::init_instance("hubgame", Host_window(), false);
    Render_context* context = hub->get_render_context();
    Effect* effect = context->get_effect("flat");
    ASSERT_NE(effect, nullptr);
    effect->set_int(effect->get_parameter_handle("mode"), 1);

    auto parameters = std::make_unique<Effect_parameter>(effect);
    EXPECT_TRUE(parameters->set_parameter("picture", "textures/red.dds"));
    // Setting "picture" again replaces the red texture with the blue one.
    EXPECT_TRUE(parameters->set_parameter("picture", "textures/blue.dds"));
    // The red texture went with its replacement: nothing else holds it.
    System_info::delete_file(m_game.path() + "/textures/red.dds");
    // With the file gone, asking the context for the red texture gives nullptr.
    EXPECT_EQ(context->create_texture("textures/red.dds", 0), nullptr);
    // Both calls return false, and neither disturbs the blue binding, as the texel read below
    // shows.
    EXPECT_FALSE(parameters->set_parameter("colour", "textures/blue.dds"));
    EXPECT_FALSE(parameters->set_parameter("nothing", "textures/blue.dds"));

    // apply binds the parameters' textures to the effect before the draw.
    parameters->apply();
    std::unique_ptr<Texture> target(context->create_texture(4, 4, TF_A8R8G8B8, Render_context::CTF_RENDER_TARGET));
    context->set_render_target(target.get());
    const Vertex_element elements[] = {{0, 0, Render_context::VET_FLOAT2, Render_context::VEA_POSITION, 0},
                                       {0, 8, Render_context::VET_FLOAT2, Render_context::VEA_TEXCOORD, 0}};
    context->register_vertex_type("quad", elements, 2);
    // Four vertices of x, y, u, v: 64 bytes, 16 per vertex, matching the two float2 elements at
    // offsets 0 and 8; as a strip they cover the whole target.
    const float v[] = {-1, 1, 0, 0, 1, 1, 1, 0, -1, -1, 0, 1, 1, -1, 1, 1};
    std::memcpy(context->lock_vertices(context->get_vertex_type("quad"), 16, 4), v, sizeof v);
    context->unlock_vertices();
    effect->begin();
    effect->begin_pass(0);
    context->draw_dynamic(Render_context::DPT_TRIANGLESTRIP, 2);
    effect->end_pass();
    effect->end();
    context->set_render_target(nullptr);
    // Texel (2, 2) of the 4 x 4 target shows blue, the second texture set on "picture".
    EXPECT_EQ(locked_texel(target->lock(true), 2, 2), (Rgba{0, 0, 255, 255}));
    target->unlock();
    // Both are released here while the hub and its render context still exist, before TearDown
    // releases them.
    target.reset();
    parameters.reset();
}

TEST_F(Game_hub_test, names_the_report_a_crashed_previous_run_left_and_installs_the_handler_again)
{
    // The previous run was number 4 and crashed.
    write_file(m_home.path(), "hubgame/hubgame-log-4.log", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n");
    // A crash report with the same number as the last log marks run 4 as crashed.
    write_file(m_home.path(), "hubgame/hubgame-crash-4.txt", "Exception: SIGSEGV ACCESS_VIOLATION 0\n");
    write_file(m_home.path(), "hubgame/hubgame.conf", "[debug]\nminidump_fullmemory=true\n");
    Game_hub* hub = Game_hub::init_instance("hubgame", Host_window(), false);
    ASSERT_NE(hub, nullptr);
    // The hub names run 4's report, opens log 5 for itself and arms the handler to write report 5.
    EXPECT_EQ(hub->get_crash_report(), data_folder() + "hubgame-crash-4.txt");
    EXPECT_EQ(Log::get_path(), data_folder() + "hubgame-log-5.log");
    EXPECT_NE(System_info::read_file(Log::get_path())
                  .find("the previous run crashed; report: " + data_folder() + "hubgame-crash-4.txt"),
              std::string::npos);
    EXPECT_TRUE(Crash_handler::is_installed());
    EXPECT_EQ(Crash_handler::get_report_path(), data_folder() + "hubgame-crash-5.txt");

    // A hub made again takes its new folder and run; the previous run (5)
    // did not crash.
    Game_hub::release();
    ASSERT_NE(Game_hub::init_instance("hubgame", Host_window(), false), nullptr);
    EXPECT_EQ(Game_hub::get_instance()->get_crash_report(), "");
    EXPECT_EQ(Crash_handler::get_report_path(), data_folder() + "hubgame-crash-6.txt");
}

TEST_F(Game_hub_test, makes_the_audio_context_and_media_controller_and_ends_with_streams_running)
{
    // The sound comes from the system's freedesktop sounds folder and the film from the engine
    // source tree; both are copied into the game folder so resources can find them.
    for (const char* clip : {"complete.oga", "film.ogv"})
    {
        const std::string from = std::string(clip) == "film.ogv"
                                     ? std::string(ENGINE_SOURCE_DIR) + "/engine/sfx_api/tests/data/clips/av.ogv"
                                     : "/usr/share/sounds/freedesktop/stereo/" + std::string(clip);
        write_file(m_game.path(), clip, System_info::read_file(from));
    }
    Game_hub* hub = Game_hub::init_instance("hubgame", Host_window(), false);
    ASSERT_NE(hub, nullptr);
    Audio_context* audio = hub->get_audio_context();
    ASSERT_NE(audio, nullptr);
    // Requires a working sound output on the test machine.
    EXPECT_TRUE(audio->is_sound_available());
    EXPECT_NE(audio->get_audio_3d_listener(), nullptr);
    Media_controller* controller = hub->get_media_controller();
    ASSERT_NE(controller, nullptr);
    // The audio context and the media controller point at each other.
    EXPECT_EQ(audio->m_media_controller, controller);
    EXPECT_EQ(controller->get_audio_context(), audio);

    // A streamed sound and a film, both playing when the hub goes.
    Sound_buffer* buffer = audio->create_sound_buffer();
    Media_Stream* stream = Media_Stream::create_media_stream(audio);
    // The stream feeds the buffer and loads the clip by its resource name; the controller then
    // takes the buffer as one of its sounds.
    stream->connect(buffer);
    ASSERT_TRUE(stream->load("complete.oga"));
    controller->add_sound(buffer);
    auto film = std::make_unique<Video_sprite>("film.ogv", "film");
    EXPECT_TRUE(film->is_valid());
    int idles = 0;
    Callback_listener on_idle([&](Event&) {
        // Five passes of the loop let the stream and the film play before quit.
        if (++idles == 5)
            hub->quit();
    });
    int releases = 0;
    // on_release stays registered and in scope through Game_hub::release, so the event that fires
    // then is counted.
    Callback_listener on_release([&](Event& event) {
        ++releases;
        EXPECT_EQ(event.get_target(), audio);
    });
    hub->add_event_listener("idle", &on_idle);
    audio->add_event_listener("on_audio_context_release", &on_release);
    hub->run();
    hub->remove_event_listener("idle", &on_idle);
    // The film is destroyed before release, while the buffer and stream are left to the hub's
    // shutdown.
    film.reset();

    Game_hub::release();
    // Exactly one release event during shutdown, sent with the audio context as its target.
    EXPECT_EQ(releases, 1);
    const std::string log = log_text();
    EXPECT_NE(log.find("shutdown complete"), std::string::npos);
}
