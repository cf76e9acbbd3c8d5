#pragma once

#include <cstdint>

struct _cairo;
typedef struct _cairo cairo_t;
struct _cairo_region;
typedef struct _cairo_region cairo_region_t;

class Ui_window;

// What happened to a window; the numbers are the widget messages the
// interface has always used, so that logs read the same.
enum Widget_message
{
    WIDGET_CREATE = 100,
    WIDGET_CLOSE = 101,
    WIDGET_DESTROY = 102,
    WIDGET_SIZE = 103,
    WIDGET_GOT_FOCUS = 105,
    WIDGET_LOST_FOCUS = 106,
    WIDGET_ACTIVATE = 107,
    WIDGET_DEACTIVATE = 108,
    WIDGET_PAINT = 130,
    WIDGET_KEY_PRESS = 131,
    WIDGET_KEY_UP = 132,
    WIDGET_KEY_DOWN = 133,
    WIDGET_MOVE = 134,
    WIDGET_MOUSE_MOVE = 300,
    WIDGET_BUTTON_UP = 301,
    WIDGET_BUTTON_DOWN = 302,
    WIDGET_MOUSE_ENTER = 322,
    WIDGET_MOUSE_EXIT = 323,
    WIDGET_SCROLL = 1600
};

// Mouse buttons as windows see them.
enum Widget_button
{
    WIDGET_BUTTON_LEFT = 0,
    WIDGET_BUTTON_MIDDLE = 1,
    WIDGET_BUTTON_RIGHT = 2
};

// How far a client took an event.
enum Widget_status
{
    WIDGET_IGNORE = 0,
    WIDGET_CONSUME = 1
};

// One event for a window. Positions are relative to the window; which
// fields carry meaning depends on the message.
struct Widget_event
{
    Widget_message message;
    Ui_window* widget;

    int x = 0;
    int y = 0;
    int width = 0;  // size and move: the new bounds
    int height = 0;
    int button = WIDGET_BUTTON_LEFT;
    int click_count = 0;
    int delta = 0;          // scroll: lines, negative away from the user
    int key_code = 0;       // key events: the engine key code, 0 for a character
    uint32_t char_code = 0; // key press: the code point typed, 0 for none
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool meta = false;

    // Paint: the context drawing into the window at its origin, clipped to
    // the region still to be painted (window coordinates).
    cairo_t* context = nullptr;
    const cairo_region_t* region = nullptr;

    Widget_event(Widget_message message, Ui_window* widget) : message(message), widget(widget) {}
};

// What a window shows and how it answers its events: the window passes
// every event to it (the event callback given to Ui_window::create).
class Widget_client
{
public:
    virtual ~Widget_client() = default;
    virtual Widget_status handle_widget_event(Widget_event& event) = 0;
    // Called once per idle before windows paint: the time to lay out what
    // changed and invalidate it.
    virtual void update_before_paint() {}
};

// Who pops a popup down again: told when a press (or wheel) lands outside
// the popup that captured roll-up events.
class Rollup_listener
{
public:
    virtual ~Rollup_listener() = default;
    virtual void rollup() = 0;
    // Whether a wheel turn outside the popup rolls it up.
    virtual bool rolls_up_on_wheel() { return true; }
};
