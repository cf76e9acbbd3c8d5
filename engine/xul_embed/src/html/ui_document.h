#pragma once

#include "html/html_container.h"
#include "html/markup_rewrite.h"

#include <litehtml/litehtml.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct _cairo;
typedef struct _cairo cairo_t;
class Control_element;
class Frame_element;

// One HTML document of the interface: its checked source, the layout
// library's document built from it, and what scripts changed since.
//
// Layout happens only on change: scripts' changes mark the document and
// `update` (called once per idle) lays it out once. A changed text is
// applied to the built document in place; changed attributes or classes,
// and a change of language, build the document again from its source with
// the changes written into it (the layout library matches style rules only
// while building), keeping each control's state by its id. `update` reports
// the areas that look different, so that only they are painted again.
class Ui_document : public Html_container_owner
{
public:
    // The game's text of a text id (see Text_entities); without one the id
    // itself shows.
    using Text_lookup = std::function<std::string(const std::string&)>;
    static void set_text_lookup(Text_lookup lookup);

    // A document resource, checked (size, UTF-8, nesting) and laid out for
    // width x height. Null with the reason when refused.
    static std::unique_ptr<Ui_document> open(const std::string& id, int width, int height, std::string& problem);
    // A document given as text; references resolve relative to `base_id`.
    static std::unique_ptr<Ui_document> from_text(const std::string& base_id, const std::string& html, int width,
                                                  int height, std::string& problem);
    ~Ui_document() override;

    Ui_document(const Ui_document&) = delete;
    Ui_document& operator=(const Ui_document&) = delete;

    const std::string& get_id() const { return m_id; }
    const std::string& get_title() const { return m_title; }
    litehtml::document::ptr get_document() const { return m_document; }
    Html_container& get_container() { return m_container; }

    // What `update` found: nothing, some areas (document coordinates), or
    // everything.
    struct Update
    {
        bool everything = false;
        std::vector<litehtml::position> areas;
        bool empty() const { return !everything && areas.empty(); }
    };
    void set_viewport(int width, int height);
    bool needs_update() const { return m_rebuild || m_relayout || !m_repaint.empty(); }
    Update update();
    // Marks an area (document coordinates) to be painted again.
    void repaint(const litehtml::position& area) { m_repaint.push_back(area); }
    void draw(cairo_t* context, const litehtml::position& clip);
    // The documents replaced by rebuilds, kept while events still use
    // their elements; released here.
    void release_replaced();

    // The element with this id; null when there is none.
    litehtml::element::ptr find(const std::string& id) const;
    // Each refuses (false, with the reason) for a missing id or a bad
    // argument.
    bool set_text(const std::string& id, const std::string& text, std::string& problem);
    bool get_text(const std::string& id, std::string& text, std::string& problem) const;
    bool set_attribute(const std::string& id, const std::string& name, const std::string& value,
                       std::string& problem);
    bool get_attribute(const std::string& id, const std::string& name, std::string& value,
                       std::string& problem) const;
    bool set_value(const std::string& id, const std::string& value, std::string& problem);
    bool get_value(const std::string& id, std::string& value, std::string& problem) const;
    // Builds the document again with the current texts of the text ids.
    void reload_texts() { m_rebuild = true; }

    std::vector<Control_element*> get_controls() const;
    std::vector<Frame_element*> get_frames() const;
    // The element's area on the document: border box, or for inline
    // elements the boxes of what they hold.
    static litehtml::position area_of(const litehtml::element::ptr& element);

    // Html_container_owner
    litehtml::element::ptr create_element(const char* tag, const litehtml::string_map& attributes,
                                          const std::shared_ptr<litehtml::document>& document) override;
    void get_viewport(int& width, int& height) const override;
    void set_title(const std::string& title) override { m_title = title; }

private:
    Ui_document(const std::string& id, std::string source, int width, int height);
    void build();
    void index();
    void apply_text(const litehtml::element::ptr& element, const std::string& text);
    void take_snapshot();
    Control_element* control(const std::string& id, std::string& problem) const;

    std::string m_id;
    std::string m_source;
    int m_width;
    int m_height;
    std::string m_title;
    Html_container m_container;
    std::vector<litehtml::document::ptr> m_replaced;
    litehtml::document::ptr m_document;
    std::unordered_map<std::string, litehtml::element::ptr> m_ids;

    Attribute_changes m_attribute_changes;
    std::map<std::string, std::string> m_text_changes;
    bool m_rebuild = false;
    bool m_relayout = false;
    bool m_resized = false;
    std::vector<litehtml::position> m_repaint;
    // Where elements were before the changes since the last layout.
    bool m_has_snapshot = false;
    std::unordered_map<const litehtml::element*, litehtml::position> m_snapshot;
    std::vector<litehtml::element::ptr> m_snapshot_elements;
};
