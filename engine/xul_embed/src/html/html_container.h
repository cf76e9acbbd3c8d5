#pragma once

#include "html/html_images.h"

#include <litehtml/litehtml.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// What a document container needs from the document it serves.
class Html_container_owner
{
public:
    virtual ~Html_container_owner() = default;
    // An element of the interface's own (a control, a frame) for a tag, or
    // null for litehtml's.
    virtual litehtml::element::ptr create_element(const char* tag, const litehtml::string_map& attributes,
                                                  const std::shared_ptr<litehtml::document>& document) = 0;
    // The size the document is laid out for.
    virtual void get_viewport(int& width, int& height) const = 0;
    virtual void set_title(const std::string& title) = 0;
};

// The layout library's view of the platform: fonts and text through pango,
// backgrounds, borders, list markers and pictures drawn with cairo (the
// drawing handle is a cairo_t*), stylesheets and pictures read from the
// resource registry relative to the document (see Resource_urls). One per
// document.
class Html_container : public litehtml::document_container
{
public:
    Html_container(Html_container_owner* owner, const std::string& document_id);
    virtual ~Html_container() = default;

    Html_container(const Html_container&) = delete;
    Html_container& operator=(const Html_container&) = delete;

    const std::string& get_document_id() const { return m_document_id; }
    // The resource a reference in the document (or in a stylesheet of it,
    // `base`) names; empty, logged once, when it is refused.
    std::string resolve(const std::string& base, const std::string& url);
    Html_images& get_images() { return m_images; }
    // Reads a text resource that a document uses; false (logged) when it is
    // missing, too large or not UTF-8.
    static bool read_text(const std::string& id, std::string& text, std::string& problem);

    litehtml::uint_ptr create_font(const litehtml::tchar_t* face_name, int size, int weight,
                                   litehtml::font_style italic, unsigned int decoration,
                                   litehtml::font_metrics* metrics) override;
    void delete_font(litehtml::uint_ptr font) override;
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override;
    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font,
                   litehtml::web_color colour, const litehtml::position& position) override;
    int pt_to_px(int pt) const override;
    int get_default_font_size() const override;
    const litehtml::tchar_t* get_default_font_name() const override;
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* base_url, bool redraw_on_ready) override;
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* base_url,
                        litehtml::size& size) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& background) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& position,
                      bool root) override;
    void set_caption(const litehtml::tchar_t* caption) override;
    void set_base_url(const litehtml::tchar_t* base_url) override;
    void link(const std::shared_ptr<litehtml::document>& document, const litehtml::element::ptr& element) override;
    void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr& element) override;
    void set_cursor(const litehtml::tchar_t* cursor) override;
    void transform_text(litehtml::tstring& text, litehtml::text_transform transform) override;
    void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& base_url) override;
    void set_clip(const litehtml::position& position, const litehtml::border_radiuses& radius, bool valid_x,
                  bool valid_y) override;
    void del_clip() override;
    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t* tag_name,
                                                      const litehtml::string_map& attributes,
                                                      const std::shared_ptr<litehtml::document>& document) override;
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;

private:
    struct Clip
    {
        litehtml::position box;
        litehtml::border_radiuses radius;
        bool valid_x;
        bool valid_y;
    };

    cairo_surface_t* image_of(const char* src, const char* base_url);
    void apply_clips(void* context) const;

    Html_container_owner* m_owner;
    std::string m_document_id;
    Html_images m_images;
    std::map<std::string, std::string> m_resolved;
    std::vector<Clip> m_clips;
};
