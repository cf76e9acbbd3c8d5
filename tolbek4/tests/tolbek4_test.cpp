/*
 * Tests the game object's frame loop: fixed game-time steps, pausing, speed keys, switching update
 * and render off and on, scrolling slides, idle handling and what the object owns. SetUp points
 * XDG_DATA_HOME at a temporary home holding a settings file, registers the engine's game folder
 * and a data folder holding the tiny scene as resource providers, and builds the game object on a
 * clock read from g_now. Each test moves that clock with frame_after and counts update steps
 * through a Counting_updateable in the hub's update group. TearDown undoes this in reverse and
 * sets XDG_DATA_HOME back to its earlier value, or to empty if it had none.
 */
#include "config/config_file.h"
#include "events/key_event.h"
#include "filesystem_provider.h"
#include "resources.h"
#include "scene/adventure_scene.h"
#include "scene/scene_manager.h"
#include "time/clocks.h"
#include "time/timers.h"
#include "time/update_group.h"
#include "tiny_scene.h"
#include "tolbek4.h"
#include "tolbek_render.h"

#include <functional>

using namespace scene_test;

namespace {

// Seconds on the test clock; test_clock returns it, so a frame sees only the time a test adds.
double g_now = 0.0;
double test_clock()
{
    return g_now;
}

// Calls a function on each event it hears.
class Probe : public Event_listener
{
public:
    explicit Probe(std::function<void(Event&)> on_event) : m_on_event(std::move(on_event)) {}
    void handle_event(Event& event) override { m_on_event(event); }

private:
    std::function<void(Event&)> m_on_event;
};

// Counts update calls, one per fixed game step; the step length passed in is ignored.
class Counting_updateable : public Updateable
{
public:
    void update(float) override { ++steps; }
    int steps = 0;
};

// The game object on a small window, with the tiny scene current and a
// clock the test moves.
class Tolbek4_test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* home = std::getenv("XDG_DATA_HOME");
        m_previous_home = home ? home : "";
        // Set before init, so the settings file written under the temporary home's kelvara folder
        // is the one in place when the game starts.
        setenv("XDG_DATA_HOME", m_home.path().c_str(), 1);
        System_info::create_directory(m_home.path() + "/kelvara");
        System_info::write_file(m_home.path() + "/kelvara/kelvara.conf", settings());
        Resources::init_instance(false);
        m_game = std::make_unique<Filesystem_provider>(std::string(ENGINE_SOURCE_DIR) + "/game");
        m_provider = std::make_unique<Filesystem_provider>(m_data.path());
        Resources::get_instance()->add_resource_provider(m_game.get());
        Resources::get_instance()->add_resource_provider(m_provider.get());
        // Ids contain slashes, so the loop creates each parent folder first:
        // "scenes/tiny/crate.dds" creates "scenes", then "scenes/tiny", then writes the file.
        Tiny_scene_writer::write("tiny", [this](const std::string& id, const std::string& content) {
            const std::string root = m_data.path();
            for (size_t slash = id.find('/'); slash != std::string::npos; slash = id.find('/', slash + 1))
                System_info::create_directory(root + "/" + id.substr(0, slash));
            System_info::write_file(root + "/" + id, content);
        });

        // The global real and game times are zeroed so each test's expectations count only its own
        // frames.
        g_now = 1000.0;
        g_real_time = g_game_time = 0.0;
        m_game_object = std::make_unique<Tolbek4>();
        m_game_object->set_clock(test_clock);
        ASSERT_TRUE(m_game_object->init(false));
        hub()->get_scene_manager()->set_current_scene("scenes/tiny");
        hub()->get_update_group()->add(&m_steps);
    }

    void TearDown() override
    {
        // The ownership test resets the game object, which ends the hub; the update group is
        // touched only while the hub still exists.
        if (Game_hub::is_initialized())
            hub()->get_update_group()->remove(&m_steps);
        m_game_object.reset();
        Resources::get_instance()->remove_resource_provider(m_provider.get());
        Resources::get_instance()->remove_resource_provider(m_game.get());
        Resources::release();
        setenv("XDG_DATA_HOME", m_previous_home.c_str(), 1);
    }

    // A 100 x 100 window; the speed-hack fixture appends a [local_user] section to it.
    virtual std::string settings() const
    {
        return "[graphics]\nfullscreen=false\nwidth=100\nheight=100\n";
    }

    Game_hub* hub() { return Game_hub::get_instance(); }
    Adventure_scene* scene()
    {
        return Tolbek4::cast_to_adventure_scene(hub()->get_scene_manager()->get_current_scene());
    }

    // One frame after `seconds` of real time.
    void frame_after(double seconds)
    {
        g_now += seconds;
        m_game_object->frame();
    }

    void press(const char* type, int key)
    {
        Key_event event(type, hub()->get_render_context(), key, "", false, false, false);
        hub()->get_render_context()->dispatch_event(event);
    }

    Temp_dir m_home;
    Temp_dir m_data;
    std::string m_previous_home;
    std::unique_ptr<Filesystem_provider> m_game;
    std::unique_ptr<Filesystem_provider> m_provider;
    std::unique_ptr<Tolbek4> m_game_object;
    Counting_updateable m_steps;
};

class Tolbek4_speed_hack_test : public Tolbek4_test
{
protected:
    std::string settings() const override
    {
        return Tolbek4_test::settings() + "[local_user]\nspeed_hack=true\n";
    }
};

} // namespace

// Steps are 0.02 s: 0.05 gives two steps and leaves 0.01; adding 0.01 makes one step and leaves 0;
// 0.019 is short of a step; 3.0 is cut to 0.1, so 0.119 gives five steps and leaves 0.019.
TEST_F(Tolbek4_test, game_time_runs_in_fixed_steps_of_a_fiftieth)
{
    struct Case
    {
        double frame;
        int steps;
        double left;
    };
    // A 3 s stall counts as 0.1 s.
    const Case cases[] = {{0.05, 2, 0.01}, {0.01, 1, 0.0}, {0.019, 0, 0.019}, {3.0, 5, 0.019}};
    double game_time = 0.0;
    for (const Case& c : cases)
    {
        m_steps.steps = 0;
        frame_after(c.frame);
        game_time += 0.02 * c.steps;
        EXPECT_EQ(m_steps.steps, c.steps) << c.frame;
        EXPECT_NEAR(m_game_object->get_step_accumulator(), c.left, 1e-6) << c.frame;
        EXPECT_NEAR(g_game_time, game_time, 1e-9) << c.frame;
    }
    // Real time also counts the stall as 0.1 s, not 3 s.
    EXPECT_NEAR(g_real_time, 0.05 + 0.01 + 0.019 + 0.1, 1e-6);
}

TEST_F(Tolbek4_test, pause_stops_game_time_and_its_timers_only)
{
    int real_fired = 0, game_fired = 0;
    Timers* timers = m_game_object->get_timer_manager();
    // Repeating real timer of 0.05 s and game timer of 0.045 s: a paused 0.1 s fires the real one
    // twice, and after resuming 0.1 s of game time fires the game one at 0.045 and 0.09.
    const int real = timers->add_real_timer(0.05, true);
    timers->add_game_timer(0.045, true);
    Probe probe([&](Event& event) {
        (static_cast<Timer_event&>(event).get_timer_id() == real ? real_fired : game_fired)++;
    });
    timers->add_event_listener("timer", &probe);
    m_game_object->pause();
    EXPECT_TRUE(m_game_object->is_paused());
    frame_after(0.1);
    EXPECT_EQ(real_fired, 2);
    EXPECT_EQ(game_fired, 0);
    EXPECT_EQ(m_steps.steps, 0);
    m_game_object->resume();
    frame_after(0.1);
    EXPECT_EQ(game_fired, 2);
    EXPECT_EQ(m_steps.steps, 5);
    timers->remove_event_listener("timer", &probe);
}

TEST_F(Tolbek4_test, page_keys_change_speed_only_where_the_settings_allow)
{
    // Key 33 without speed_hack in the settings: 0.05 s still makes the usual two steps.
    press("key_down", 33);
    frame_after(0.05);
    EXPECT_EQ(m_steps.steps, 2);
}

TEST_F(Tolbek4_speed_hack_test, page_up_runs_twenty_times_faster)
{
    // With the hack, held key 33 makes 0.05 s worth 1.0 s, fifty steps; released, 0.04 s gives
    // two; key 34 makes 0.1 s worth 0.005 s, no step.
    press("key_down", 33);
    frame_after(0.05);
    EXPECT_EQ(m_steps.steps, 50);
    press("key_up", 33);
    m_steps.steps = 0;
    frame_after(0.04);
    EXPECT_EQ(m_steps.steps, 2);
    press("key_down", 34);
    m_steps.steps = 0;
    frame_after(0.1);
    EXPECT_EQ(m_steps.steps, 0);
    EXPECT_NEAR(m_game_object->get_step_accumulator(), 0.005, 1e-6);
}

TEST_F(Tolbek4_test, update_and_render_switch_off_and_on_again)
{
    int activated = 0;
    Probe probe([&](Event&) { ++activated; });
    m_game_object->add_event_listener("render_and_update_activated", &probe);
    // Returns true when the state changes; the repeat call at the end changes nothing, returns
    // false and sends no second event.
    EXPECT_TRUE(m_game_object->enable_update_render(false, false));
    frame_after(0.05);
    EXPECT_EQ(m_steps.steps, 0);
    // Back on after a long pause: no jump in game time.
    g_now += 30.0;
    EXPECT_TRUE(m_game_object->enable_update_render(true, true));
    EXPECT_EQ(activated, 1);
    frame_after(0.02);
    EXPECT_EQ(m_steps.steps, 1);
    EXPECT_FALSE(m_game_object->enable_update_render(true, true));
    EXPECT_EQ(activated, 1);
    m_game_object->remove_event_listener("render_and_update_activated", &probe);
}

TEST_F(Tolbek4_test, slides_scroll_a_step_a_frame_up_to_the_edge)
{
    // The tiny scene is 400 x 300 on a 200 x 200 doubled window.
    struct Case
    {
        const char* slide;
        int frames;
        int x, y;
    };
    // Horizontal slides move 20 scenery pixels a frame and stop at -200 (400 wide less the 200
    // wide target); vertical ones move 10 and stop at 0 going up, so five frames up from -30 end
    // at 0.
    const Case cases[] = {{"right", 1, -20, 0}, {"right", 4, -100, 0}, {"right", 10, -200, 0},
                          {"down", 3, -200, -30}, {"left", 2, -160, -30},  {"up", 5, -160, 0}};
    for (const Case& c : cases)
    {
        EXPECT_TRUE(m_game_object->slide_cut_out(c.slide));
        for (int i = 0; i < c.frames; ++i)
            frame_after(0.02);
        EXPECT_EQ(scene()->get_scenery_offset_x(), c.x) << c.slide;
        EXPECT_EQ(scene()->get_scenery_offset_y(), c.y) << c.slide;
    }
    EXPECT_TRUE(m_game_object->slide_cut_out("off"));
    frame_after(0.02);
    EXPECT_EQ(scene()->get_scenery_offset_y(), 0);
    // An unknown slide name is refused and the slide type stays "off".
    EXPECT_FALSE(m_game_object->slide_cut_out("sideways"));
    EXPECT_EQ(m_game_object->get_slide_type(), "off");
}

TEST_F(Tolbek4_test, only_the_hubs_idle_makes_a_frame)
{
    // An idle event from any source but the hub makes no frame, even with 0.04 s waiting; the
    // hub's own idle then spends it as two steps.
    Event foreign("idle", m_game_object.get());
    g_now += 0.04;
    m_game_object->handle_event(foreign);
    EXPECT_EQ(m_steps.steps, 0);
    Event idle("idle", hub());
    hub()->dispatch_event(idle);
    EXPECT_EQ(m_steps.steps, 2);
}

TEST_F(Tolbek4_test, the_game_object_owns_hub_renderer_and_scene_kind)
{
    EXPECT_EQ(hub()->get_game_id(), "kelvara");
    EXPECT_NE(m_game_object->get_tolbek_render(), nullptr);
    EXPECT_TRUE(m_game_object->get_tolbek_render()->get_shadow_render());
    EXPECT_NE(scene(), nullptr);
    Scene plain("scenes/credits");
    EXPECT_EQ(Tolbek4::cast_to_adventure_scene(&plain), nullptr);
    // Destroying the game object ends both the hub and the adventure renderer.
    m_game_object.reset();
    EXPECT_FALSE(Game_hub::is_initialized());
    EXPECT_FALSE(Adventure_render::has_instance());
}
