/*
 * Drives the render context's event processing with synthetic SDL events and checks which engine
 * events come out, with which fields and in which order. Window_events registers one Recorder for
 * each type in k_types and drains the events already pending; each run then flushes SDL's queue,
 * pushes the given events, calls process_events and returns the recorded lines. The expected
 * strings cover key codes and key data, modifier state kept between calls, text split into one
 * key_char per character, coalesced moves, double clicks, wheel notches and repeated focus or
 * leave events that are dropped.
 */
#include "gl_test_support.h"

#include "events/key_event.h"
#include "events/mouse_event.h"

#include <SDL2/SDL.h>

#include <sstream>

using namespace gl_test;

namespace {

// The fixture listens only to these types, so an event of any other type would go unrecorded.
const char* const k_types[] = {"key_down",   "key_up",      "key_char",       "button_down",     "button_up",
                               "mouse_move", "mouse_wheel", "mouse_enter",    "mouse_leave",     "window_close",
                               "paint",      "app_activated", "app_deactivated", "context_reset"};

// Writes every event it hears as one line of its type and fields.
class Recorder : public Event_listener
{
public:
    void handle_event(Event& event) override
    {
        std::ostringstream line;
        line << event.get_type();
        const std::string& type = event.get_type();
        // The type's prefix picks the cast, so the cast holds only while key_ events are Key_event
        // and mouse_ and button_ events are Mouse_event; any other event prints its type alone.
        if (type.compare(0, 4, "key_") == 0)
        {
            auto* key = static_cast<Key_event*>(&event);
            // mods prints alt, ctrl and shift as three digits, so "010" is ctrl alone; std::hex
            // lasts only to the end of this line's own stream.
            line << " code=" << key->get_key_code() << " char='" << key->get_char() << "' mods="
                 << key->is_alt() << key->is_ctrl() << key->is_shift() << " data=0x" << std::hex
                 << key->get_key_data();
        }
        else if (type.compare(0, 6, "mouse_") == 0 || type.compare(0, 7, "button_") == 0)
        {
            auto* mouse = static_cast<Mouse_event*>(&event);
            // The expected strings show button=-1 for moves, wheel and leave events.
            line << " button=" << mouse->get_button_code() << " at=" << mouse->get_x() << "," << mouse->get_y()
                 << " wheel=" << mouse->get_wheel_delta() << " double=" << mouse->is_double_click();
        }
        lines.push_back(line.str());
    }

    std::vector<std::string> lines;
};

SDL_Event key(Uint32 type, SDL_Scancode scancode, bool repeat = false)
{
    // Zero-initialised, so the fields not set below, such as modifiers and window id, are zero.
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = scancode;
    return event;
}

SDL_Event text(const char* characters)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // snprintf cuts the text to SDL's fixed buffer and always ends it with a zero byte.
    std::snprintf(event.text.text, sizeof event.text.text, "%s", characters);
    return event;
}

SDL_Event motion(int x, int y)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    return event;
}

SDL_Event button(Uint32 type, Uint8 which, Uint8 clicks, int x = 3, int y = 4)
{
    SDL_Event event{};
    event.type = type;
    event.button.button = which;
    event.button.clicks = clicks;
    event.button.x = x;
    event.button.y = y;
    return event;
}

SDL_Event wheel(float notches, bool flipped = false)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    // Both the precise and integer amounts are set; a flipped direction reverses the sign, so
    // wheel(1, true) comes out as wheel=-1, and mouseX, mouseY give at=10,20.
    event.wheel.preciseY = notches;
    event.wheel.y = int(notches);
    event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    event.wheel.mouseX = 10;
    event.wheel.mouseY = 20;
    return event;
}

SDL_Event window(Uint8 what)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    return event;
}

SDL_Event quit()
{
    SDL_Event event{};
    event.type = SDL_QUIT;
    return event;
}

} // namespace

class Window_events : public Gl_test
{
protected:
    void SetUp() override
    {
        Gl_test::SetUp();
        for (const char* type : k_types)
            m_context->add_event_listener(type, &m_recorder);
        // Drains whatever window creation queued, so the first case sees only its own events.
        m_context->process_events(true);
        m_recorder.lines.clear();
    }

    void TearDown() override
    {
        for (const char* type : k_types)
            m_context->remove_event_listener(type, &m_recorder);
        Gl_test::TearDown();
    }

    std::vector<std::string> run(const std::vector<SDL_Event>& events, bool dispatch_input = true)
    {
        // Flushing drops events the window system queued meanwhile; SDL_PushEvent copies each
        // event, so pushing the loop's copy is enough.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        for (SDL_Event event : events)
            SDL_PushEvent(&event);
        m_recorder.lines.clear();
        // With dispatch_input false, input events are taken off the queue but not delivered.
        m_context->process_events(dispatch_input);
        return m_recorder.lines;
    }

    Recorder m_recorder;
};

TEST_F(Window_events, each_window_system_event_becomes_its_engine_event)
{
    struct Case
    {
        const char* name;
        std::vector<SDL_Event> events;
        std::vector<std::string> expected;
    };
    // Key data: repeat count 1, scan code in bits 16-23, extended flag in
    // bit 24, bits 30 and 31 on release.
    const std::vector<Case> cases = {
        {"key with its character",
         {key(SDL_KEYDOWN, SDL_SCANCODE_A), text("a")},
         {"key_down code=65 char='a' mods=000 data=0x0", "key_char code=97 char='a' mods=000 data=0x0"}},
        {"key without a character", {key(SDL_KEYDOWN, SDL_SCANCODE_F1)}, {"key_down code=112 char='' mods=000 data=0x0"}},
        {"auto-repeat ignored, its characters kept",
         {key(SDL_KEYDOWN, SDL_SCANCODE_A, true), text("a"), key(SDL_KEYDOWN, SDL_SCANCODE_A, true), text("a")},
         {"key_char code=97 char='a' mods=000 data=0x0", "key_char code=97 char='a' mods=000 data=0x0"}},
        {"release", {key(SDL_KEYUP, SDL_SCANCODE_A)}, {"key_up code=65 char='' mods=000 data=0xc01e0001"}},
        {"left and right modifiers apart, state carried",
         {key(SDL_KEYDOWN, SDL_SCANCODE_RCTRL), key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT), key(SDL_KEYUP, SDL_SCANCODE_RCTRL),
          key(SDL_KEYDOWN, SDL_SCANCODE_RALT), key(SDL_KEYUP, SDL_SCANCODE_RALT), key(SDL_KEYUP, SDL_SCANCODE_LSHIFT)},
         {"key_down code=163 char='' mods=010 data=0x0", "key_down code=160 char='' mods=011 data=0x0",
          "key_up code=163 char='' mods=001 data=0xc11d0001", "key_down code=165 char='' mods=101 data=0x0",
          "key_up code=165 char='' mods=001 data=0xc1380001", "key_up code=160 char='' mods=000 data=0xc02a0001"}},
        {"one character each of a text", {text("\xc3\xa4z")},
         {"key_char code=228 char='\xc3\xa4' mods=000 data=0x0", "key_char code=122 char='z' mods=000 data=0x0"}},
        {"moves coalesced to the last, entering once",
         {motion(1, 1), motion(2, 2), motion(3, 3), motion(4, 4), motion(5, 6)},
         {"mouse_move button=-1 at=5,6 wheel=0 double=0", "mouse_enter button=-1 at=5,6 wheel=0 double=0"}},
        {"inside already: moves only", {motion(7, 8)}, {"mouse_move button=-1 at=7,8 wheel=0 double=0"}},
        {"buttons and double clicks",
         {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1), button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1),
          button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2), button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 2),
          button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1), button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1),
          button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 3)},
         {"button_down button=1 at=3,4 wheel=0 double=0", "button_up button=1 at=3,4 wheel=0 double=0",
          "button_down button=1 at=3,4 wheel=0 double=1", "button_up button=1 at=3,4 wheel=0 double=1",
          "button_down button=2 at=3,4 wheel=0 double=0", "button_up button=2 at=3,4 wheel=0 double=0",
          "button_down button=3 at=3,4 wheel=0 double=0"}},
        {"wheel in notches", {wheel(2), wheel(1, true)},
         {"mouse_wheel button=-1 at=10,20 wheel=2 double=0", "mouse_wheel button=-1 at=10,20 wheel=-1 double=0"}},
        {"leaving", {window(SDL_WINDOWEVENT_LEAVE), window(SDL_WINDOWEVENT_LEAVE)},
         {"mouse_leave button=-1 at=-10000,-10000 wheel=0 double=0"}},
        {"activation without repeats",
         {window(SDL_WINDOWEVENT_FOCUS_GAINED), window(SDL_WINDOWEVENT_FOCUS_GAINED),
          window(SDL_WINDOWEVENT_FOCUS_LOST), window(SDL_WINDOWEVENT_FOCUS_LOST), window(SDL_WINDOWEVENT_FOCUS_GAINED)},
         {"app_activated", "app_deactivated", "app_activated"}},
        {"paint and close", {window(SDL_WINDOWEVENT_EXPOSED), window(SDL_WINDOWEVENT_CLOSE), quit()},
         {"paint", "window_close", "window_close"}},
    };
    // Cases run in order on one context, so state carries over: the move case leaves the mouse
    // inside, so the next case gets no mouse_enter, and the modifier case releases every key it
    // pressed. Per the key data layout, right ctrl's release 0xc11d0001 has bit 24 set, while left
    // shift's 0xc02a0001 does not.
    for (const Case& c : cases)
        EXPECT_EQ(run(c.events), c.expected) << c.name;
}

TEST_F(Window_events, without_input_dispatch_only_window_events_arrive)
{
    // Key, text, move, button and wheel events are all dropped; only window_close is recorded.
    EXPECT_EQ(run({key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT), text("A"), motion(1, 2),
                   button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1), wheel(1), window(SDL_WINDOWEVENT_CLOSE)},
                  false),
              std::vector<std::string>{"window_close"});
    // The modifier state still followed the keys.
    EXPECT_EQ(run({key(SDL_KEYDOWN, SDL_SCANCODE_B)}),
              std::vector<std::string>{"key_down code=66 char='' mods=001 data=0x0"});
}

TEST_F(Window_events, key_names_come_from_the_key_data)
{
    // Key events built directly: the name follows the key data, so data 0 gives "UNKNOWN KEY"
    // whatever the code.
    Key_event release("key_up", m_context.get(), 65, "", false, false, false, 0xc01e0001);
    EXPECT_EQ(release.get_key_name(), "A");
    Key_event right_control("key_up", m_context.get(), 163, "", false, false, false, 0xc11d0001);
    EXPECT_EQ(right_control.get_key_name(), "Right Ctrl");
    Key_event none("key_up", m_context.get(), 0, "", false, false, false, 0);
    EXPECT_EQ(none.get_key_name(), "UNKNOWN KEY");
}

TEST_F(Window_events, a_new_window_size_resets_the_context)
{
    SDL_Window* window = static_cast<SDL_Window*>(m_context->get_window());
    ASSERT_NE(window, nullptr);
    // The resize is picked up by the next process_events, which sends only context_reset and
    // updates the context's width and height.
    SDL_SetWindowSize(window, 80, 60);
    m_recorder.lines.clear();
    m_context->process_events(true);
    EXPECT_EQ(m_recorder.lines, std::vector<std::string>{"context_reset"});
    EXPECT_EQ(m_context->get_width(), 80);
    EXPECT_EQ(m_context->get_height(), 60);
}
