/*
 * Gives scripts window operations. Each call first checks that the window is non-null and not
 * destroyed; on a failed check it logs a refusal through REFUSE and returns false, zero or an
 * empty string. Document operations go through the window's Html_view and its Ui_document, which
 * fill a problem text that report logs. open_window creates, sizes and loads a window before
 * showing it, and destroys it again when loading fails.
 */
#include "embed/window_scripting.h"

#include "core/assertion.h"
#include "core/log.h"
#include "embed/xul_embed.h"
#include "html/html_view.h"
#include "html/ui_document.h"
#include "manager/window_manager.h"
#include "widgets/ui_window.h"

namespace Window_scripting {

namespace {

const char* const k_module = "xul_embed";

// The document of an open window showing one; null (refused) otherwise.
Ui_document* document_of(Ui_window* window)
{
    // A null or destroyed window is refused before its view is looked up.
    if (!window || window->is_destroyed())
    {
        REFUSE(k_module, "the window is closed");
        return nullptr;
    }
    Html_view* view = Html_view::of(window);
    Ui_document* document = view ? view->get_document() : nullptr;
    // A window with no view or no document is refused too.
    if (!document)
        REFUSE(k_module, "the window shows no document");
    return document;
}

bool open_window_check(Ui_window* window)
{
    if (window && !window->is_destroyed())
        return true;
    REFUSE(k_module, "the window is closed");
    return false;
}

bool report(Ui_document* document, bool done, const std::string& problem)
{
    // Success passes silently; a failure is logged with the document id and the problem text.
    if (!done)
        REFUSE(k_module, "%s: %s", document->get_id().c_str(), problem.c_str());
    return done;
}

} // namespace

Ui_window* open_window(const std::string& document, int x, int y, int width, int height, bool popup,
                       std::string& problem)
{
    // Without a current window manager or an initialised embedding, no window is created and only
    // problem is set.
    if (!Window_manager::get_current() || !Xul_embed::is_initialized())
    {
        problem = "cannot be opened: the user interface is not started";
        return nullptr;
    }
    Ui_window* window = new Ui_window();
    window->create(nullptr, x, y, width, height, std::make_unique<Html_view>(window),
                   popup ? Ui_window::POPUP : Ui_window::TOP_LEVEL);
    // Creation enlarges small windows; a script asks for a size.
    window->resize(x, y, width, height, false);
    // Loading can destroy the window, so it is checked again below.
    if (!Html_view::of(window)->load(document, problem))
    {
        // A failed load destroys the new window, so no hidden window is left; problem already
        // holds the reason.
        window->destroy();
        return nullptr;
    }
    if (window->is_destroyed())
    {
        problem = "closed its window while loading";
        return nullptr;
    }
    // The window is shown only once its document has loaded.
    window->show(true);
    return window;
}

Ui_window* open(const std::string& document, int x, int y, int width, int height, bool popup)
{
    std::string problem;
    Ui_window* window = open_window(document, x, y, width, height, popup, problem);
    // The problem texts are worded to follow the document name in this message.
    if (!window)
        REFUSE(k_module, "document %s %s", document.c_str(), problem.c_str());
    return window;
}

bool close(Ui_window* window)
{
    if (!open_window_check(window))
        return false;
    window->destroy();
    return true;
}

bool is_closed(Ui_window* window)
{
    // Unlike the other calls, asking about a closed window logs no refusal.
    return !window || window->is_destroyed();
}

bool navigate(Ui_window* window, const std::string& document)
{
    if (!open_window_check(window))
        return false;
    Html_view* view = Html_view::of(window);
    std::string problem;
    if (!view || !view->load(document, problem))
    {
        // A window with no Html_view gets its own message, since there is no problem text.
        REFUSE(k_module, "document %s %s", document.c_str(), view ? problem.c_str() : "cannot be shown here");
        return false;
    }
    return true;
}

bool show(Ui_window* window, bool visible)
{
    if (!open_window_check(window))
        return false;
    window->show(visible);
    return true;
}

bool is_visible(Ui_window* window)
{
    // A closed window logs a refusal and reads as not visible.
    return open_window_check(window) && window->is_visible();
}

bool move(Ui_window* window, int x, int y)
{
    if (!open_window_check(window))
        return false;
    window->move(x, y);
    return true;
}

bool resize(Ui_window* window, int width, int height)
{
    if (!open_window_check(window))
        return false;
    window->resize(width, height, true);
    return true;
}

bool focus(Ui_window* window)
{
    if (!open_window_check(window))
        return false;
    // Focus changes only when the window is not already focused; with no manager the call still
    // reports success.
    if (Window_manager* manager = Window_manager::get_current(); manager && manager->get_focused() != window)
        manager->change_focus(window);
    return true;
}

int get_x(Ui_window* window)
{
    // The geometry of a closed window reads as 0, after the refusal is logged.
    return open_window_check(window) ? window->get_x() : 0;
}

int get_y(Ui_window* window)
{
    return open_window_check(window) ? window->get_y() : 0;
}

int get_width(Ui_window* window)
{
    return open_window_check(window) ? window->get_width() : 0;
}

int get_height(Ui_window* window)
{
    return open_window_check(window) ? window->get_height() : 0;
}

bool set_text(Ui_window* window, const std::string& id, const std::string& text)
{
    Ui_document* document = document_of(window);
    std::string problem;
    // True only when the window has a document and the document accepted the text.
    return document && report(document, document->set_text(id, text, problem), problem);
}

std::string get_text(Ui_window* window, const std::string& id)
{
    Ui_document* document = document_of(window);
    std::string text, problem;
    // On failure the returned text is empty, and the refusal is logged.
    if (document)
        report(document, document->get_text(id, text, problem), problem);
    return text;
}

bool set_attribute(Ui_window* window, const std::string& id, const std::string& name, const std::string& value)
{
    Ui_document* document = document_of(window);
    std::string problem;
    return document && report(document, document->set_attribute(id, name, value, problem), problem);
}

std::string get_attribute(Ui_window* window, const std::string& id, const std::string& name)
{
    Ui_document* document = document_of(window);
    std::string value, problem;
    if (document)
        report(document, document->get_attribute(id, name, value, problem), problem);
    return value;
}

bool set_value(Ui_window* window, const std::string& id, const std::string& value)
{
    Ui_document* document = document_of(window);
    std::string problem;
    return document && report(document, document->set_value(id, value, problem), problem);
}

std::string get_value(Ui_window* window, const std::string& id)
{
    Ui_document* document = document_of(window);
    std::string value, problem;
    if (document)
        report(document, document->get_value(id, value, problem), problem);
    return value;
}

bool set_class(Ui_window* window, const std::string& id, const std::string& class_names)
{
    // The class names become the whole class attribute, replacing any earlier list.
    return set_attribute(window, id, "class", class_names);
}

} // namespace Window_scripting
