/*
 * Builds a laid-out litehtml document from checked source and turns script changes into layout
 * work and paint areas. build substitutes texts, writes in recorded attribute changes, indexes
 * ids, reapplies text changes and restores control states. Setters record each change and set a
 * flag: texts are laid out again in place after a snapshot of element boxes, attributes and
 * reload_texts set m_rebuild, and values only queue a repaint. update consumes the flags once,
 * either rebuilding, or laying out and diffing against the snapshot.
 */
#include "html/ui_document.h"

#include "controls/control_element.h"
#include "controls/control_factory.h"
#include "html/frame_element.h"
#include "html/html_context.h"
#include "html/markup_check.h"
#include "html/text_entities.h"
#include "manager/ui_statistics.h"

#include <litehtml/el_space.h>
#include <litehtml/el_text.h>

#include <algorithm>

namespace {

// One lookup shared by all documents, held in a function-local static; set_text_lookup replaces it
// for later builds. While it is empty, build shows each id itself.
Ui_document::Text_lookup& text_lookup()
{
    static Ui_document::Text_lookup lookup;
    return lookup;
}

bool valid_attribute_name(const std::string& name)
{
    if (name.empty())
        return false;
    for (size_t i = 0; i < name.size(); ++i)
    {
        const char c = name[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
        const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        // The first character must be a letter, '_' or ':'; later ones may also be digits, '-' or
        // '.'. So "data-x" passes, while "1a", "-x" and "" fail.
        if (!letter && (i == 0 || !other))
            return false;
    }
    return true;
}

// Visits element first, then its children in order, depth first; a null element visits nothing, so
// callers can pass a missing root.
template <typename Visit>
void walk(const litehtml::element::ptr& element, Visit visit)
{
    if (!element)
        return;
    visit(element);
    const size_t count = element->get_children_count();
    for (size_t i = 0; i < count; ++i)
        walk(element->get_child(static_cast<int>(i)), visit);
}

bool same(const litehtml::position& a, const litehtml::position& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

} // namespace

void Ui_document::set_text_lookup(Text_lookup lookup)
{
    text_lookup() = std::move(lookup);
}

Ui_document::Ui_document(const std::string& id, std::string source, int width, int height)
    : m_id(id), m_source(std::move(source)), m_width(width), m_height(height), m_container(this, id)
{
}

// Documents and element references all go here in the body, while m_container, which build passes
// to every document it creates, still exists; references into the current document go before the
// document itself.
Ui_document::~Ui_document()
{
    m_snapshot_elements.clear();
    m_ids.clear();
    m_document.reset();
    m_replaced.clear();
}

std::unique_ptr<Ui_document> Ui_document::open(const std::string& id, int width, int height, std::string& problem)
{
    std::string source;
    if (!Html_container::read_text(id, source, problem))
        return nullptr;
    return from_text(id, source, width, height, problem);
}

std::unique_ptr<Ui_document> Ui_document::from_text(const std::string& base_id, const std::string& html, int width,
                                                    int height, std::string& problem)
{
    if (!Markup_check::check_document(html, problem))
        return nullptr;
    std::unique_ptr<Ui_document> document(new Ui_document(base_id, html, width, height));
    document->build();
    return document;
}

void Ui_document::build()
{
    // Control states of the document being replaced, keyed by id; controls without an id are
    // skipped, and for a repeated id the first in document order wins.
    std::map<std::string, std::string> states;
    for (Control_element* control : get_controls())
    {
        const std::string id = control->get_id();
        if (!id.empty() && !states.count(id))
            states[id] = control->save_state();
    }
    // The old document is kept rather than freed until release_replaced, since its elements may
    // still be in use.
    if (m_document)
        m_replaced.push_back(m_document);
    // The snapshot and the id index point into the old document, so they are reset before the new
    // one exists.
    m_snapshot_elements.clear();
    m_snapshot.clear();
    m_has_snapshot = false;
    m_ids.clear();

    const Text_lookup& lookup = text_lookup();
    std::string html = Text_entities::substitute(
        m_source, [&lookup](const std::string& id) { return lookup ? lookup(id) : id; });
    // Recorded attribute changes are written into the source, so the new document's style rules
    // see them while it is built.
    html = rewrite_attributes(html, m_attribute_changes);
    m_document = litehtml::document::createFromUTF8(html.c_str(), &m_container, &html_context());
    index();
    // Text changes go in after indexing, by id; ids the new source no longer has are skipped but
    // stay recorded.
    for (const auto& change : m_text_changes)
    {
        const auto found = m_ids.find(change.first);
        if (found != m_ids.end())
            apply_text(found->second, change.second);
    }
    for (Control_element* control : get_controls())
    {
        const auto state = states.find(control->get_id());
        if (state != states.end())
            control->restore_state(state->second);
    }
    m_document->render(m_width);
    ++Ui_statistics::get().layouts;
    ++Ui_statistics::get().rebuilds;
    // This render covers any pending relayout and resize, so those flags are cleared along with
    // the rebuild flag.
    m_rebuild = m_relayout = m_resized = false;
}

void Ui_document::index()
{
    // For a repeated id, the first element in document order is indexed; empty ids are not
    // indexed.
    walk(m_document ? m_document->root() : nullptr, [this](const litehtml::element::ptr& element) {
        const char* id = element->get_attr("id");
        if (id && *id && !m_ids.count(id))
            m_ids[id] = element;
    });
}

void Ui_document::release_replaced()
{
    m_replaced.clear();
}

void Ui_document::set_viewport(int width, int height)
{
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    m_relayout = m_resized = true;
}

void Ui_document::get_viewport(int& width, int& height) const
{
    width = m_width;
    height = m_height;
}

litehtml::position Ui_document::area_of(const litehtml::element::ptr& element)
{
    litehtml::position area = element->get_placement();
    area += element->get_paddings();
    area += element->get_borders();
    return area;
}

void Ui_document::take_snapshot()
{
    // Records every element's box once per layout, at the first change after it; later changes
    // before the next update keep that record. m_snapshot_elements holds each recorded element, so
    // its address, the map key, cannot be reused by a new element before update compares.
    if (m_has_snapshot)
        return;
    m_has_snapshot = true;
    walk(m_document->root(), [this](const litehtml::element::ptr& element) {
        m_snapshot[element.get()] = area_of(element);
        m_snapshot_elements.push_back(element);
    });
}

Ui_document::Update Ui_document::update()
{
    Update result;
    // A rebuild repaints everything, so queued repaints are dropped and no diff is made; build has
    // already cleared the relayout flags.
    if (m_rebuild)
    {
        build();
        result.everything = true;
        m_repaint.clear();
        return result;
    }
    if (m_relayout)
    {
        m_document->render(m_width);
        ++Ui_statistics::get().layouts;
        m_relayout = false;
        // Without a snapshot there is nothing to compare with, and a resize changes the whole
        // view, so everything is reported.
        if (m_resized || !m_has_snapshot)
            result.everything = true;
        else
        {
            // What moved, grew, shrank, went or came.
            std::unordered_map<const litehtml::element*, litehtml::position> now;
            walk(m_document->root(), [&](const litehtml::element::ptr& element) {
                const litehtml::position area = area_of(element);
                now[element.get()] = area;
                const auto before = m_snapshot.find(element.get());
                if (before == m_snapshot.end())
                    result.areas.push_back(area);
                else if (!same(before->second, area))
                {
                    const litehtml::position old = before->second;
                    if (old.x == area.x && old.y == area.y && old.width == area.width)
                    {
                        // Only the height changed (a container of a text
                        // that took more or fewer lines): its bottom edge
                        // moved, the rest of it is drawn as before.
                        const int edge = element->padding_bottom() + element->border_bottom();
                        // Example: old y 10 and height 20, new height 30, bottom padding 2 and
                        // border 1. Then top is 30 - 3 = 27 and bottom is 40, so the strip 27..40
                        // is reported, covering the padding and border drawn at the old bottom.
                        const int top = std::min(old.y + old.height, area.y + area.height) - edge;
                        const int bottom = std::max(old.y + old.height, area.y + area.height);
                        result.areas.push_back(litehtml::position(area.x, top, area.width, bottom - top));
                    }
                    else
                    {
                        // A move or a width change reports both the old and the new box.
                        result.areas.push_back(old);
                        result.areas.push_back(area);
                    }
                }
            });
            // Recorded elements missing from the new layout are gone, so their old boxes are
            // reported.
            for (const auto& before : m_snapshot)
                if (!now.count(before.first))
                    result.areas.push_back(before.second);
        }
        m_resized = false;
        m_snapshot.clear();
        m_snapshot_elements.clear();
        m_has_snapshot = false;
    }
    // Queued repaints join the areas only when not everything is reported; either way they are
    // used up here.
    if (!result.everything)
        result.areas.insert(result.areas.end(), m_repaint.begin(), m_repaint.end());
    m_repaint.clear();
    // Boxes without a positive width and height would paint nothing, so they are dropped.
    result.areas.erase(std::remove_if(result.areas.begin(), result.areas.end(),
                                      [](const litehtml::position& area) { return area.width <= 0 || area.height <= 0; }),
                       result.areas.end());
    return result;
}

void Ui_document::draw(cairo_t* context, const litehtml::position& clip)
{
    // The cairo context goes through litehtml as its opaque drawing handle, drawn at the document
    // origin within clip.
    if (m_document)
        m_document->draw(reinterpret_cast<litehtml::uint_ptr>(context), 0, 0, &clip);
}

litehtml::element::ptr Ui_document::find(const std::string& id) const
{
    const auto found = m_ids.find(id);
    return found == m_ids.end() ? nullptr : found->second;
}

void Ui_document::apply_text(const litehtml::element::ptr& element, const std::string& text)
{
    // The element's children are replaced by the word and space pieces that split_text reports, as
    // text nodes, so the text is not parsed as markup. Each piece parses its styles after it is
    // appended, under its new parent.
    element->clearRecursive();
    std::vector<litehtml::element::ptr> pieces;
    m_container.split_text(
        text.c_str(),
        [&](const litehtml::tchar_t* word) { pieces.push_back(std::make_shared<litehtml::el_text>(word, m_document)); },
        [&](const litehtml::tchar_t* space) {
            pieces.push_back(std::make_shared<litehtml::el_space>(space, m_document));
        });
    for (const litehtml::element::ptr& piece : pieces)
    {
        element->appendChild(piece);
        piece->parse_styles();
    }
}

bool Ui_document::set_text(const std::string& id, const std::string& text, std::string& problem)
{
    litehtml::element::ptr element = find(id);
    if (!element)
    {
        problem = "no element has the id \"" + id + "\"";
        return false;
    }
    if (Markup_check::find_invalid_utf8(text.data(), text.size()) != std::string::npos)
    {
        problem = "the text is not UTF-8";
        return false;
    }
    // Recorded so that a later rebuild puts the text in again.
    m_text_changes[id] = text;
    // With a rebuild pending the whole document is painted anew anyway;
    // the built one shows the text to scripts meanwhile.
    if (!m_rebuild)
        take_snapshot();
    apply_text(element, text);
    m_relayout = true;
    return true;
}

bool Ui_document::get_text(const std::string& id, std::string& text, std::string& problem) const
{
    litehtml::element::ptr element = find(id);
    if (!element)
    {
        problem = "no element has the id \"" + id + "\"";
        return false;
    }
    text.clear();
    element->get_text(text);
    return true;
}

bool Ui_document::set_attribute(const std::string& id, const std::string& name, const std::string& value,
                                std::string& problem)
{
    litehtml::element::ptr element = find(id);
    if (!element)
    {
        problem = "no element has the id \"" + id + "\"";
        return false;
    }
    if (!valid_attribute_name(name))
    {
        problem = "\"" + name + "\" is no attribute name";
        return false;
    }
    if (Markup_check::find_invalid_utf8(value.data(), value.size()) != std::string::npos)
    {
        problem = "the value is not UTF-8";
        return false;
    }
    // Lowercased before recording, so "Class" and "class" are one change and one attribute.
    std::string lowered = name;
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    m_attribute_changes[id][lowered] = Attribute_change{value, false};
    // Also set on the built element, so get_attribute sees the value before the rebuild that
    // restyles it.
    element->set_attr(lowered.c_str(), value.c_str());
    m_rebuild = true;
    return true;
}

bool Ui_document::get_attribute(const std::string& id, const std::string& name, std::string& value,
                                std::string& problem) const
{
    litehtml::element::ptr element = find(id);
    if (!element)
    {
        problem = "no element has the id \"" + id + "\"";
        return false;
    }
    // The name is used as given, not lowercased; a missing attribute reads as an empty value and
    // still succeeds.
    const char* found = element->get_attr(name.c_str());
    value = found ? found : "";
    return true;
}

Control_element* Ui_document::control(const std::string& id, std::string& problem) const
{
    litehtml::element::ptr element = find(id);
    if (!element)
    {
        problem = "no element has the id \"" + id + "\"";
        return nullptr;
    }
    Control_element* control = dynamic_cast<Control_element*>(element.get());
    if (!control)
        problem = "element \"" + id + "\" is no control";
    return control;
}

bool Ui_document::set_value(const std::string& id, const std::string& value, std::string& problem)
{
    Control_element* target = control(id, problem);
    if (!target)
        return false;
    if (!target->set_value(value))
    {
        problem = "control \"" + id + "\" cannot take the value \"" + value + "\"";
        return false;
    }
    // A new value only repaints the control's box; no layout follows.
    m_repaint.push_back(area_of(find(id)));
    return true;
}

bool Ui_document::get_value(const std::string& id, std::string& value, std::string& problem) const
{
    Control_element* target = control(id, problem);
    if (!target)
        return false;
    value = target->get_value();
    return true;
}

std::vector<Control_element*> Ui_document::get_controls() const
{
    std::vector<Control_element*> controls;
    walk(m_document ? m_document->root() : nullptr, [&](const litehtml::element::ptr& element) {
        if (Control_element* control = dynamic_cast<Control_element*>(element.get()))
            controls.push_back(control);
    });
    return controls;
}

std::vector<Frame_element*> Ui_document::get_frames() const
{
    std::vector<Frame_element*> frames;
    walk(m_document ? m_document->root() : nullptr, [&](const litehtml::element::ptr& element) {
        if (Frame_element* frame = dynamic_cast<Frame_element*>(element.get()))
            frames.push_back(frame);
    });
    return frames;
}

litehtml::element::ptr Ui_document::create_element(const char* tag, const litehtml::string_map& attributes,
                                                   const std::shared_ptr<litehtml::document>& document)
{
    return create_interface_element(tag, attributes, document);
}
