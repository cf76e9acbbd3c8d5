// The windows a document's view opens inside and beside its own: a child
// window per <iframe>, and the popup listing the options of a <select>.

#include "html/html_view.h"

#include "controls/select_control.h"
#include "core/log.h"
#include "html/frame_element.h"
#include "html/text_entities.h"
#include "html/ui_document.h"
#include "widgets/ui_window.h"

#include <algorithm>
#include <cstdlib>

namespace {

const char* const k_module = "xul_embed";
// Matches the 20px height each option row gets in the list's stylesheet, so the popup is exactly
// as tall as its rows.
const int k_list_row_height = 20;
// The popup's height allows at most this many rows; a longer list still gets a window ten rows
// tall.
const int k_list_rows = 10;
// Frames inside frames: enough for any page, and no endless chain.
const int k_max_frame_depth = 4;

// Whether a frame in `window` may show `source`: not too deep, and not a
// document that already frames it (a page framing itself).
bool may_frame(Ui_window* window, const std::string& source)
{
    // `depth` counts windows upward from `window`, which itself is 0. A frame may open in a window
    // with at most three ancestors; with four, the topmost is reached at depth 4 and the frame is
    // refused.
    int depth = 0;
    for (Ui_window* ancestor = window; ancestor; ancestor = ancestor->get_parent(), ++depth)
    {
        // A window for which of gives no view only adds to the depth.
        Html_view* view = Html_view::of(ancestor);
        // Compares each ancestor document's id with the resolved source, so a page that frames
        // itself, directly or through an intermediate frame, is refused.
        if (depth >= k_max_frame_depth || (view && view->get_document() && view->get_document()->get_id() == source))
            return false;
    }
    return true;
}

} // namespace

// Pairs the document's frames with m_frames by position. An entry at the same index with the same
// resolved source is kept and only moved or shown; any other entry is replaced. Entries beyond the
// document's frame count are destroyed.
void Html_view::sync_frames()
{
    if (m_closed)
        return;
    std::vector<Frame_element*> frames = m_document->get_frames();
    for (size_t i = 0; i < frames.size(); ++i)
    {
        Frame_element* frame = frames[i];
        const char* src = frame->get_attr("src");
        // A frame without src gets an empty source: its window is still created, but nothing is
        // loaded into it.
        const std::string source = src ? m_document->get_container().resolve("", src) : std::string();
        const litehtml::position box = frame->get_placement();
        if (i < m_frames.size() && m_frames[i].source == source)
        {
            Ui_window* child = m_frames[i].window;
            if (child->get_x() != box.x || child->get_y() != box.y || child->get_width() != box.width ||
                child->get_height() != box.height)
                child->resize(box.x, box.y, box.width, box.height, true);
            // A zero-width or zero-height box hides the window rather than destroying it, so the
            // window keeps its document.
            child->show(box.width > 0 && box.height > 0);
            continue;
        }
        if (i < m_frames.size())
        {
            m_frames[i].window->destroy();
            m_frames[i].window->release();
            m_frames.erase(m_frames.begin() + static_cast<long>(i));
        }
        Ui_window* child = new Ui_window();
        child->add_ref();
        child->create(m_window, box.x, box.y, box.width, box.height, std::make_unique<Html_view>(child),
                      Ui_window::CHILD);
        child->resize(box.x, box.y, box.width, box.height, false);
        std::string problem;
        // A refused or failed frame still keeps its empty window in m_frames with its source.
        // Later syncs then see the same source at that index and do not retry the load.
        if (!source.empty() && !may_frame(m_window, source))
            LOG_WARN(k_module, "%s: frame %s refused: it would frame itself or nest too deep",
                     m_document->get_id().c_str(), source.c_str());
        else if (!source.empty() && !Html_view::of(child)->load(source, problem))
            LOG_WARN(k_module, "%s: frame %s %s", m_document->get_id().c_str(), source.c_str(), problem.c_str());
        child->show(box.width > 0 && box.height > 0);
        // After an erase at i, this puts the new entry back at i; when m_frames was shorter than
        // i, it appends.
        m_frames.insert(m_frames.begin() + static_cast<long>(std::min(i, m_frames.size())), Frame{source, child});
    }
    while (m_frames.size() > frames.size())
    {
        m_frames.back().window->destroy();
        m_frames.back().window->release();
        m_frames.pop_back();
    }
}

void Html_view::close_frames()
{
    std::vector<Frame> frames;
    // m_frames is already empty while each window is destroyed, so no code reached during destroy
    // walks a list that is being torn down.
    frames.swap(m_frames);
    for (Frame& frame : frames)
    {
        frame.window->destroy();
        frame.window->release();
    }
}

void Html_view::open_list(Select_control* select)
{
    // Only one list is open at a time: a new list replaces any open one, even when it then shows
    // nothing.
    close_list();
    const std::vector<Select_control::Option> options = select->get_options();
    if (options.empty() || m_closed)
        return;
    const litehtml::position box = Ui_document::area_of(select->shared_from_this());
    // The popup sits directly below the control. It has no parent window, so its position is
    // converted to screen coordinates.
    int x = box.x, y = box.y + box.height;
    m_window->widget_to_screen(x, y);
    const int rows = std::min(static_cast<int>(options.size()), k_list_rows);
    const int width = std::max(box.width, 16);
    // The 2 extra pixels are the body's 1px border at top and bottom: 3 options give 3 * 20 + 2 =
    // 62, and 25 options are capped at 10 rows, giving 202.
    const int height = rows * k_list_row_height + 2;

    std::string html =
        "<html><head><style>"
        "body { margin: 0; background-color: #ffffff; border: 1px solid #505050; font-size: 14px; color: #000000; }"
        "div.option { height: 20px; line-height: 20px; padding: 0 4px; white-space: nowrap; }"
        "div.option:hover { background-color: #3a6ea5; color: #ffffff; }"
        "div.selected { font-weight: bold; }"
        "div.disabled { color: #909090; }"
        "</style></head><body>";
    const int selected = select->get_selected_index();
    for (size_t i = 0; i < options.size(); ++i)
    {
        std::string classes = "option";
        if (static_cast<int>(i) == selected)
            classes += " selected";
        if (options[i].disabled)
            classes += " disabled";
        // data-index carries the option's position back to the click hook. The text is escaped so
        // an option's text is shown as text rather than read as markup.
        html += "<div class=\"" + classes + "\" data-index=\"" + std::to_string(i) + "\">" +
                Text_entities::escape(options[i].text) + "</div>";
    }
    html += "</body></html>";

    Ui_window* list = new Ui_window();
    list->create(nullptr, x, y, width, height, std::make_unique<Html_view>(list), Ui_window::POPUP);
    list->resize(x, y, width, height, false);
    std::string problem;
    Html_view* view = Html_view::of(list);
    // The list document takes its owner's id. If the load fails, the window is destroyed and
    // m_list stays null.
    if (!view->load_text(m_document->get_id(), html, problem))
    {
        LOG_WARN(k_module, "the option list cannot be shown: %s", problem.c_str());
        list->destroy();
        return;
    }
    m_list = list;
    m_list_owner = select->shared_from_this();
    view->set_click_hook([this](const litehtml::element::ptr& element) {
        // Walks up from the clicked element, so a click on a child of an option row still finds
        // that row's data-index.
        for (litehtml::element::ptr current = element; current; current = current->parent())
            if (const char* index = current->get_attr("data-index"))
            {
                Select_control* owner = dynamic_cast<Select_control*>(m_list_owner.get());
                // close_list resets m_list_owner, so this copy keeps the select element alive
                // until select and apply_outcome are done.
                litehtml::element::ptr keep = m_list_owner;
                close_list();
                if (owner && !m_closed)
                {
                    // apply_outcome is given a button-up event on this view's window as the input
                    // that made the change.
                    Widget_event input(WIDGET_BUTTON_UP, m_window);
                    apply_outcome(owner, owner->select(std::atoi(index)), input);
                }
                return;
            }
    });
    list->show(true);
    // Registers this view for rollup events; rollup() below answers them by closing the list.
    list->capture_rollup_events(this, true, true);
}

void Html_view::close_list()
{
    if (!m_list)
        return;
    // m_list and m_list_owner are cleared before the window is destroyed, so a nested close_list
    // reached during teardown returns at the check above.
    Ui_window* list = m_list;
    m_list = nullptr;
    m_list_owner.reset();
    list->capture_rollup_events(this, false, false);
    list->destroy();
}

void Html_view::rollup()
{
    close_list();
}
