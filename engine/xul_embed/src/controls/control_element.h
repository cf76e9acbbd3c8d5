#pragma once

#include <litehtml/litehtml.h>

#include <cstdint>
#include <string>

struct _cairo;
typedef struct _cairo cairo_t;
struct Html_font;

// What a control did with a piece of input, for the window to turn into
// document events and repaints.
struct Control_outcome
{
    bool input = false;      // the value changed while being edited
    bool change = false;     // the edit was committed
    bool click = false;      // the control was activated (Enter or Space on a button)
    bool redraw = false;     // the control looks different
    bool open_list = false;  // a <select> wants its list shown

    Control_outcome& operator|=(const Control_outcome& other);
};

// A form control of the interface, laid out as an inline block whose size
// and colours come from the stylesheet (background and borders drawn as for
// any element), with its own content drawn with cairo into the content box.
// A control takes the keys of its window while it has the focus; a
// `disabled` one takes no input. Its state (value, text, caret) survives the
// rebuilding of its document, found again by its id.
class Control_element : public litehtml::html_tag
{
public:
    explicit Control_element(const std::shared_ptr<litehtml::document>& document);

    std::string get_id() const;
    bool is_disabled() const;
    bool is_focused() const { return m_focused; }
    void set_focused(bool focused) { m_focused = focused; }

    // The value as scripts read and write it. Setting it raises no events.
    virtual std::string get_value() const = 0;
    // False (nothing changed) for a value the control cannot take.
    virtual bool set_value(const std::string& value) = 0;
    virtual std::string save_state() const { return get_value(); }
    virtual void restore_state(const std::string& state) { set_value(state); }

    // Pointer input, positions relative to the control's content box.
    virtual Control_outcome press(int x, int y) { return {}; }
    virtual Control_outcome drag(int x, int y) { return {}; }
    virtual Control_outcome release(int x, int y, bool inside) { return {}; }
    // A key press while focused: an engine key code, or a typed character.
    virtual Control_outcome key(int key_code, uint32_t character, bool shift, bool ctrl) { return {}; }

    // The content box on the document.
    litehtml::position get_content_box() const;

    void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override;

protected:
    // Draws the control's own content into `box` (document coordinates).
    virtual void draw_control(cairo_t* context, const litehtml::position& box) = 0;
    Html_font* font();
    litehtml::web_color text_colour();
    // A number attribute, or `fallback` (logged) when it is present but no
    // number.
    double number_attribute(const char* name, double fallback, bool& present);

private:
    bool m_focused = false;
};
