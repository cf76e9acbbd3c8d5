/*
 * Keeps one lazily made Xul_embed that owns the window manager. `init` needs an initialised game
 * hub with a render context. It then attaches the manager, builds the HTML context, installs the
 * text lookup and the script path, marks itself initialised, and only after that opens the start
 * page at the render context's size. Because the flag is set before the page opens, a missing or
 * refused start page still leaves the interface running and `init` returning true. `reload_texts`
 * walks the manager's windows and asks each one that has an Html_view to rebuild its texts.
 */
#include "embed/xul_embed.h"

#include "core/assertion.h"
#include "core/log.h"
#include "device/render_context.h"
#include "embed/window_scripting.h"
#include "html/html_context.h"
#include "html/html_view.h"
#include "html/ui_document.h"
#include "hub/game_hub.h"
#include "manager/window_manager.h"
#include "resources.h"
#include "ui_script/text_lookup.h"
#include "widgets/ui_window.h"

namespace {

const char* const k_module = "xul_embed";

Xul_embed* s_instance = nullptr;

} // namespace

Xul_embed* Xul_embed::get_instance()
{
    if (!s_instance)
        s_instance = new Xul_embed();
    return s_instance;
}

bool Xul_embed::is_initialized()
{
    return s_instance && s_instance->m_initialized;
}

Xul_embed::Xul_embed() : m_window_manager(std::make_unique<Window_manager>(true))
{
}

bool Xul_embed::init()
{
    if (m_initialized)
    {
        REFUSE(k_module, "the user interface is started already");
        return false;
    }
    // The hub's instance is only asked for once `is_initialized` reports it, so a missing hub ends
    // in the refusal below.
    Game_hub* hub = Game_hub::is_initialized() ? Game_hub::get_instance() : nullptr;
    Render_context* context = hub ? hub->get_render_context() : nullptr;
    if (!context)
    {
        REFUSE(k_module, "the user interface needs the game hub and its window");
        return false;
    }
    // `release` resets the manager, so a later `init` builds a fresh one here instead of attaching
    // a null pointer.
    if (!m_window_manager)
        m_window_manager = std::make_unique<Window_manager>(true);
    m_window_manager->attach();
    html_context();
    Ui_document::set_text_lookup(lookup_ui_text);
    add_script_path_once(k_script_path);
    m_initialized = true;

    if (!Resources::get_instance()->has_resource(k_start_page))
    {
        LOG_WARN(k_module, "%s is missing: the interface opens no window", k_start_page);
        return true;
    }
    std::string problem;
    Ui_window* start = Window_scripting::open_window(k_start_page, 0, 0, context->get_width(), context->get_height(),
                                                     false, problem);
    // A start page that exists but is refused is only logged; `init` still succeeds and no window
    // is open.
    if (!start)
        LOG_CRITICAL(k_module, "%s %s", k_start_page, problem.c_str());
    return true;
}

void Xul_embed::release()
{
    // No window opens while the others close.
    m_initialized = false;
    // Destroying the manager is what closes the windows; `get_window_manager` returns null from
    // here on, and `reload_texts` checks for that.
    m_window_manager.reset();
}

std::string Xul_embed::get_profile_directory() const
{
    return Game_hub::is_initialized() ? Game_hub::get_instance()->get_app_data_path() : std::string();
}

void Xul_embed::reload_texts()
{
    if (!m_window_manager)
        return;
    for (Ui_window* window : m_window_manager->get_windows())
        if (Html_view* view = Html_view::of(window))
            view->reload_texts();
}
