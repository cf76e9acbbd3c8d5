/*
 * Implements litehtml's document container for a single document. Font creation, measuring and
 * text drawing pass through Html_fonts, with the font handle being an Html_font pointer cast to
 * litehtml's integer handle. Each painting hook casts the drawing handle to a cairo_t and works
 * inside a save/restore pair, under the clip stack that set_clip and del_clip keep. Stylesheet and
 * picture references go through `resolve`, which caches Resource_urls results per base and url,
 * and pictures then come from the document's Html_images. The viewport, the title and custom
 * elements all come from the Html_container_owner.
 */
#include "html/html_container.h"

#include "core/log.h"
#include "html/html_fonts.h"
#include "html/markup_check.h"
#include "html/resource_urls.h"
#include "resources.h"

#include <cairo.h>
#include <glib.h>

#include <algorithm>
#include <cmath>

namespace {

const char* const k_module = "xul_embed";

cairo_t* context_of(litehtml::uint_ptr hdc)
{
    return reinterpret_cast<cairo_t*>(hdc);
}

void set_colour(cairo_t* context, const litehtml::web_color& colour)
{
    cairo_set_source_rgba(context, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0,
                          colour.alpha / 255.0);
}

// Multiplies each colour channel by factor and clamps it to 0..255, truncating toward zero; alpha
// is kept. For example, 200 times 1.2 gives 240, 250 times 1.2 gives 300 and is clamped to 255,
// and 100 times 0.6 gives 60.
litehtml::web_color shade(const litehtml::web_color& colour, double factor)
{
    auto scale = [factor](litehtml::byte value) {
        return static_cast<litehtml::byte>(std::clamp(value * factor, 0.0, 255.0));
    };
    return litehtml::web_color(scale(colour.red), scale(colour.green), scale(colour.blue), colour.alpha);
}

void rounded_rectangle(cairo_t* context, const litehtml::position& box, const litehtml::border_radiuses& radius)
{
    const double x = box.x, y = box.y, w = box.width, h = box.height;
    // Only the horizontal radii are tested here, so corners whose x radii are all zero give a
    // sharp rectangle whatever their y radii are.
    if (!radius.top_left_x && !radius.top_right_x && !radius.bottom_right_x && !radius.bottom_left_x)
    {
        cairo_rectangle(context, x, y, w, h);
        return;
    }
    // Draws a quarter ellipse by scaling a unit arc. Save and restore undo the scaling for later
    // path segments, while the arc already added stays in the path.
    auto corner = [&](double cx, double cy, double rx, double ry, double from) {
        cairo_save(context);
        cairo_translate(context, cx, cy);
        cairo_scale(context, rx, ry);
        cairo_arc(context, 0, 0, 1, from, from + M_PI / 2);
        cairo_restore(context);
    };
    cairo_new_sub_path(context);
    // Each radius is capped at half the box, so in a 40×20 box a radius of 30 becomes 20
    // horizontally and 10 vertically.
    const double tl = std::min<double>(radius.top_left_x, w / 2), tly = std::min<double>(radius.top_left_y, h / 2);
    const double tr = std::min<double>(radius.top_right_x, w / 2), try_ = std::min<double>(radius.top_right_y, h / 2);
    const double br = std::min<double>(radius.bottom_right_x, w / 2),
                 bry = std::min<double>(radius.bottom_right_y, h / 2);
    const double bl = std::min<double>(radius.bottom_left_x, w / 2),
                 bly = std::min<double>(radius.bottom_left_y, h / 2);
    // The path runs clockwise from the top-right corner, in y-down coordinates. After the new
    // sub-path, the first arc starts without a leading line. Each later arc or line joins on from
    // the previous point, and close_path draws the top edge.
    if (tr > 0 && try_ > 0)
        corner(x + w - tr, y + try_, tr, try_, -M_PI / 2);
    else
        cairo_move_to(context, x + w, y);
    if (br > 0 && bry > 0)
        corner(x + w - br, y + h - bry, br, bry, 0);
    else
        cairo_line_to(context, x + w, y + h);
    if (bl > 0 && bly > 0)
        corner(x + bl, y + h - bly, bl, bly, M_PI / 2);
    else
        cairo_line_to(context, x, y + h);
    if (tl > 0 && tly > 0)
        corner(x + tl, y + tly, tl, tly, M_PI);
    else
        cairo_line_to(context, x, y);
    cairo_close_path(context);
}

// Two borders match only when their width, their style and all four colour channels are equal.
// draw_borders uses this to decide whether one stroke can replace four filled sides.
bool same_border(const litehtml::border& a, const litehtml::border& b)
{
    return a.width == b.width && a.style == b.style && a.color.red == b.color.red && a.color.green == b.color.green &&
           a.color.blue == b.color.blue && a.color.alpha == b.color.alpha;
}

bool visible(const litehtml::border& border)
{
    return border.width > 0 && border.style != litehtml::border_style_none &&
           border.style != litehtml::border_style_hidden;
}

// The colour of a side of a three-dimensional border style: inset and
// groove darken the top and left, outset and ridge the bottom and right.
litehtml::web_color side_colour(const litehtml::border& border, bool top_or_left)
{
    switch (border.style)
    {
    case litehtml::border_style_inset:
    case litehtml::border_style_groove:
        return shade(border.color, top_or_left ? 0.6 : 1.2);
    case litehtml::border_style_outset:
    case litehtml::border_style_ridge:
        return shade(border.color, top_or_left ? 1.2 : 0.6);
    default:
        return border.color;
    }
}

void set_dash(cairo_t* context, const litehtml::border& border)
{
    // The dash lengths scale with the border width. At width 2, dotted gives 2 on and 2 off, and
    // dashed gives 6 on and 4 off. Any other style turns dashing off.
    if (border.style == litehtml::border_style_dotted)
    {
        const double dash[] = {double(border.width), double(border.width)};
        cairo_set_dash(context, dash, 2, 0);
    }
    else if (border.style == litehtml::border_style_dashed)
    {
        const double dash[] = {3.0 * border.width, 2.0 * border.width};
        cairo_set_dash(context, dash, 2, 0);
    }
    else
        cairo_set_dash(context, nullptr, 0, 0);
}

} // namespace

Html_container::Html_container(Html_container_owner* owner, const std::string& document_id)
    : m_owner(owner), m_document_id(document_id)
{
}

// The checks run in order: present, readable, within Markup_check's byte limit, then valid UTF-8.
// A resource of size zero with no data counts as readable and gives an empty text.
bool Html_container::read_text(const std::string& id, std::string& text, std::string& problem)
{
    Resources* resources = Resources::find_instance();
    if (!resources || !resources->has_resource(id))
    {
        problem = "is missing";
        return false;
    }
    std::unique_ptr<Resource> resource = resources->get_resource(id);
    const int64_t size = resource ? resource->get_size() : -1;
    const char* data = resource ? static_cast<const char*>(resource->get_data()) : nullptr;
    if (size < 0 || (size > 0 && !data))
    {
        problem = "cannot be read";
        return false;
    }
    if (size > static_cast<int64_t>(Markup_check::k_max_document_bytes))
    {
        problem = "is larger than 1 MiB (" + std::to_string(size) + " bytes)";
        return false;
    }
    text.assign(data ? data : "", static_cast<size_t>(size));
    const size_t bad = Markup_check::find_invalid_utf8(text.data(), text.size());
    if (bad != std::string::npos)
    {
        problem = "is not UTF-8 (invalid byte at offset " + std::to_string(bad) + ")";
        return false;
    }
    return true;
}

// An empty base means the document itself. The cache key joins base and url with a newline.
// Refused references are cached as empty, so each refused base and url pair is warned about only
// once per container.
std::string Html_container::resolve(const std::string& base, const std::string& url)
{
    const std::string& from = base.empty() ? m_document_id : base;
    const std::string key = from + '\n' + url;
    const auto found = m_resolved.find(key);
    if (found != m_resolved.end())
        return found->second;
    std::string resolved, reason;
    if (!Resource_urls::resolve(from, url, resolved, reason))
    {
        LOG_WARN(k_module, "%s: reference \"%s\" refused (%s)", m_document_id.c_str(), url.c_str(), reason.c_str());
        resolved.clear();
    }
    m_resolved[key] = resolved;
    return resolved;
}

litehtml::uint_ptr Html_container::create_font(const litehtml::tchar_t* face_name, int size, int weight,
                                               litehtml::font_style italic, unsigned int decoration,
                                               litehtml::font_metrics* metrics)
{
    Html_font* font = Html_fonts::get().create_font(face_name, size, weight, italic == litehtml::fontStyleItalic,
                                                    decoration);
    // Metrics are copied only when litehtml asks for them. The returned handle is the Html_font
    // pointer, which delete_font and text_width cast back.
    if (metrics)
        *metrics = font->metrics;
    return reinterpret_cast<litehtml::uint_ptr>(font);
}

void Html_container::delete_font(litehtml::uint_ptr font)
{
    Html_fonts::get().delete_font(reinterpret_cast<Html_font*>(font));
}

int Html_container::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font)
{
    return Html_fonts::get().text_width(text, reinterpret_cast<Html_font*>(font));
}

void Html_container::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font,
                               litehtml::web_color colour, const litehtml::position& position)
{
    cairo_t* context = context_of(hdc);
    // The clip stack is replayed inside save/restore, so clipping holds for this text alone and
    // never builds up on the shared context.
    cairo_save(context);
    apply_clips(context);
    Html_fonts::get().draw_text(context, text, reinterpret_cast<Html_font*>(font), colour, position.x, position.y,
                                position.height);
    cairo_restore(context);
}

int Html_container::pt_to_px(int pt) const
{
    // Converts at 96 pixels per inch, which matches the resolution given in get_media_features: 12
    // pt becomes 16 px, and 10 pt gives 13.33, rounded to 13.
    return static_cast<int>(std::lround(pt * 96.0 / 72.0));
}

int Html_container::get_default_font_size() const
{
    return 16;
}

const litehtml::tchar_t* Html_container::get_default_font_name() const
{
    return "DejaVu Sans";
}

void Html_container::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker)
{
    cairo_t* context = context_of(hdc);
    cairo_save(context);
    apply_clips(context);
    // A marker with an image always returns early: the image is painted unscaled at the marker's
    // corner, or nothing is drawn when the image can't be resolved or loaded.
    if (!marker.image.empty())
    {
        if (cairo_surface_t* image = image_of(marker.image.c_str(), marker.baseurl))
        {
            cairo_set_source_surface(context, image, marker.pos.x, marker.pos.y);
            cairo_paint(context);
        }
        cairo_restore(context);
        return;
    }
    set_colour(context, marker.color);
    const double x = marker.pos.x, y = marker.pos.y, w = marker.pos.width, h = marker.pos.height;
    switch (marker.marker_type)
    {
    case litehtml::list_style_type_circle:
        cairo_set_line_width(context, 1.0);
        // The radius is cut by half the 1-pixel line width, so the stroked ring stays inside the
        // marker box. Marker types other than circle, disc and square draw nothing here.
        cairo_arc(context, x + w / 2, y + h / 2, std::max(w, h) / 2 - 0.5, 0, 2 * M_PI);
        cairo_stroke(context);
        break;
    case litehtml::list_style_type_disc:
        cairo_arc(context, x + w / 2, y + h / 2, std::max(w, h) / 2, 0, 2 * M_PI);
        cairo_fill(context);
        break;
    case litehtml::list_style_type_square:
        cairo_rectangle(context, x, y, w, h);
        cairo_fill(context);
        break;
    default:
        break;
    }
    cairo_restore(context);
}

cairo_surface_t* Html_container::image_of(const char* src, const char* base_url)
{
    // A null or empty src gives no image. A refused reference resolves to an empty id, which also
    // gives null, without asking Html_images.
    if (!src || !*src)
        return nullptr;
    const std::string id = resolve(base_url ? base_url : "", src);
    return id.empty() ? nullptr : m_images.get(id);
}

void Html_container::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* base_url, bool)
{
    // The redraw flag is ignored. Loading is only the same resolve and Html_images lookup that
    // drawing performs.
    image_of(src, base_url);
}

void Html_container::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* base_url,
                                    litehtml::size& size)
{
    cairo_surface_t* image = image_of(src, base_url);
    // A missing or refused image measures 0×0.
    size.width = image ? cairo_image_surface_get_width(image) : 0;
    size.height = image ? cairo_image_surface_get_height(image) : 0;
}

void Html_container::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& background)
{
    cairo_t* context = context_of(hdc);
    cairo_save(context);
    apply_clips(context);
    // The fill is clipped twice, first to the rounded border box and then to the clip box, so only
    // their overlap is painted.
    rounded_rectangle(context, background.border_box, background.border_radius);
    cairo_clip(context);
    cairo_rectangle(context, background.clip_box.x, background.clip_box.y, background.clip_box.width,
                    background.clip_box.height);
    cairo_clip(context);
    if (background.color.alpha)
    {
        set_colour(context, background.color);
        cairo_paint(context);
    }
    cairo_surface_t* image = image_of(background.image.c_str(), background.baseurl.c_str());
    const int image_width = image ? cairo_image_surface_get_width(image) : 0;
    const int image_height = image ? cairo_image_surface_get_height(image) : 0;
    if (image && image_width > 0 && image_height > 0 && background.image_size.width > 0 &&
        background.image_size.height > 0)
    {
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
        cairo_matrix_t matrix;
        // The matrix maps user space onto the image and is then inverted, because cairo pattern
        // matrices map user space to pattern space. For example, a 32×32 image drawn at size 64×64
        // at (10, 20) samples pixel (32, 32) at user point (74, 84).
        cairo_matrix_init_translate(&matrix, background.position_x, background.position_y);
        cairo_matrix_scale(&matrix, double(background.image_size.width) / image_width,
                           double(background.image_size.height) / image_height);
        cairo_matrix_invert(&matrix);
        cairo_pattern_set_matrix(pattern, &matrix);
        const litehtml::position& clip = background.clip_box;
        double x = clip.x, y = clip.y, w = clip.width, h = clip.height;
        // repeat-x limits the filled band to the image's own row, and repeat-y limits it to its
        // column. Any other value, no-repeat included, fills a single image-sized rectangle, and
        // the surface pattern keeps cairo's default of no extension.
        switch (background.repeat)
        {
        case litehtml::background_repeat_repeat:
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
            break;
        case litehtml::background_repeat_repeat_x:
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
            y = background.position_y, h = background.image_size.height;
            break;
        case litehtml::background_repeat_repeat_y:
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
            x = background.position_x, w = background.image_size.width;
            break;
        default:
            x = background.position_x, y = background.position_y;
            w = background.image_size.width, h = background.image_size.height;
            break;
        }
        cairo_set_source(context, pattern);
        cairo_rectangle(context, x, y, w, h);
        cairo_fill(context);
        cairo_pattern_destroy(pattern);
    }
    cairo_restore(context);
}

void Html_container::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                                  const litehtml::position& box, bool)
{
    cairo_t* context = context_of(hdc);
    cairo_save(context);
    apply_clips(context);
    const litehtml::border& top = borders.top;
    // The single-stroke path is taken only when all four sides are visible and identical and the
    // style is not double.
    if (visible(top) && same_border(top, borders.left) && same_border(top, borders.right) &&
        same_border(top, borders.bottom) && top.style != litehtml::border_style_double)
    {
        // One stroke along the middle of the border, round corners kept.
        const double half = top.width / 2.0;
        litehtml::position inner = box;
        litehtml::border_radiuses radius = borders.radius;
        cairo_set_line_width(context, top.width);
        set_dash(context, top);
        cairo_save(context);
        // The box is shrunk by one border width and shifted by half a width, so the stroke's
        // centre line runs mid-border. For example, a 100×50 box with 4-pixel borders gives a path
        // from (2, 2) to (98, 48). The path survives restore, because cairo does not save paths
        // with the state.
        cairo_translate(context, half, half);
        inner.x = box.x, inner.y = box.y;
        inner.width = std::max(0, box.width - top.width);
        inner.height = std::max(0, box.height - top.width);
        rounded_rectangle(context, inner, radius);
        cairo_restore(context);
        // A three-dimensional style drawn in one stroke takes the top and left shade on all four
        // sides.
        if (top.style == litehtml::border_style_inset || top.style == litehtml::border_style_outset ||
            top.style == litehtml::border_style_groove || top.style == litehtml::border_style_ridge)
            set_colour(context, side_colour(top, true));
        else
            set_colour(context, top.color);
        cairo_stroke(context);
        cairo_restore(context);
        return;
    }
    // Each side as its own trapezoid, mitred at the corners.
    const double x0 = box.x, y0 = box.y, x1 = box.x + box.width, y1 = box.y + box.height;
    const double l = borders.left.width, t = borders.top.width, r = borders.right.width, b = borders.bottom.width;
    auto side = [&](const litehtml::border& border, bool top_or_left, std::initializer_list<double> points) {
        if (!visible(border))
            return;
        const double* p = points.begin();
        cairo_move_to(context, p[0], p[1]);
        for (size_t i = 2; i + 1 < points.size(); i += 2)
            cairo_line_to(context, p[i], p[i + 1]);
        cairo_close_path(context);
        set_colour(context, side_colour(border, top_or_left));
        cairo_fill(context);
    };
    // Each quadrilateral joins the side's outer edge to the inner edge offset by the neighbouring
    // widths, which mitres the corners. The sides are solid fills whatever their dash style, and
    // only the three-dimensional styles are shaded.
    side(borders.top, true, {x0, y0, x1, y0, x1 - r, y0 + t, x0 + l, y0 + t});
    side(borders.bottom, false, {x0, y1, x1, y1, x1 - r, y1 - b, x0 + l, y1 - b});
    side(borders.left, true, {x0, y0, x0 + l, y0 + t, x0 + l, y1 - b, x0, y1});
    side(borders.right, false, {x1, y0, x1 - r, y0 + t, x1 - r, y1 - b, x1, y1});
    cairo_restore(context);
}

void Html_container::set_caption(const litehtml::tchar_t* caption)
{
    // A null caption sets an empty title.
    m_owner->set_title(caption ? caption : "");
}

void Html_container::set_base_url(const litehtml::tchar_t*)
{
    // A document's references stay relative to the document itself: <base>
    // could otherwise point them anywhere.
}

// Link elements, anchor clicks and cursor changes are accepted and ignored by this container.
void Html_container::link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&)
{
}

void Html_container::on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&)
{
}

void Html_container::set_cursor(const litehtml::tchar_t*)
{
}

void Html_container::transform_text(litehtml::tstring& text, litehtml::text_transform transform)
{
    if (text.empty())
        return;
    gchar* changed = nullptr;
    switch (transform)
    {
    case litehtml::text_transform_uppercase:
        // The case mapping can change the byte length, so glib returns a new string, which is
        // copied and then freed.
        changed = g_utf8_strup(text.c_str(), -1);
        break;
    case litehtml::text_transform_lowercase:
        changed = g_utf8_strdown(text.c_str(), -1);
        break;
    case litehtml::text_transform_capitalize:
    {
        // Capitalize uppercases only the first UTF-8 character of the whole text, not each word.
        // For example, "élan vital" becomes "Élan vital".
        const char* second = g_utf8_next_char(text.c_str());
        gchar* first = g_utf8_strup(text.c_str(), second - text.c_str());
        text = std::string(first) + second;
        g_free(first);
        return;
    }
    default:
        return;
    }
    text = changed;
    g_free(changed);
}

void Html_container::import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& base_url)
{
    // The text is cleared first, so a refused or unreadable stylesheet imports as empty.
    text.clear();
    const std::string id = resolve(base_url, url);
    if (id.empty())
        return;
    std::string problem;
    if (!read_text(id, text, problem))
    {
        LOG_WARN(k_module, "%s: stylesheet %s %s", m_document_id.c_str(), id.c_str(), problem.c_str());
        text.clear();
        return;
    }
    // The base becomes the stylesheet's own id, so references inside it resolve relative to the
    // stylesheet and not to the document.
    base_url = id;
}

void Html_container::set_clip(const litehtml::position& position, const litehtml::border_radiuses& radius,
                              bool valid_x, bool valid_y)
{
    // Clips form a stack that litehtml pushes and pops in pairs. del_clip on an empty stack does
    // nothing.
    m_clips.push_back(Clip{position, radius, valid_x, valid_y});
}

void Html_container::del_clip()
{
    if (!m_clips.empty())
        m_clips.pop_back();
}

void Html_container::apply_clips(void* handle) const
{
    cairo_t* context = static_cast<cairo_t*>(handle);
    for (const Clip& clip : m_clips)
    {
        litehtml::position box = clip.box;
        // An axis that isn't valid is widened to ±100000 pixels, so that clip only limits the
        // other axis.
        if (!clip.valid_x)
            box.x = -100000, box.width = 200000;
        if (!clip.valid_y)
            box.y = -100000, box.height = 200000;
        // The clips are intersected in push order, and each one may carry rounded corners.
        rounded_rectangle(context, box, clip.radius);
        cairo_clip(context);
    }
}

void Html_container::get_client_rect(litehtml::position& client) const
{
    int width = 0, height = 0;
    m_owner->get_viewport(width, height);
    // The client area is the owner's viewport, placed at the origin.
    client = litehtml::position(0, 0, width, height);
}

std::shared_ptr<litehtml::element> Html_container::create_element(const litehtml::tchar_t* tag_name,
                                                                  const litehtml::string_map& attributes,
                                                                  const std::shared_ptr<litehtml::document>& document)
{
    return m_owner->create_element(tag_name, attributes, document);
}

void Html_container::get_media_features(litehtml::media_features& media) const
{
    int width = 0, height = 0;
    m_owner->get_viewport(width, height);
    // The viewport serves as both the page and the device size. Colour depth, index size and the
    // 96 dpi resolution are fixed values.
    media.type = litehtml::media_type_screen;
    media.width = width;
    media.height = height;
    media.device_width = width;
    media.device_height = height;
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 96;
}

void Html_container::get_language(litehtml::tstring& language, litehtml::tstring& culture) const
{
    // The language is always English, and no culture is given.
    language = "en";
    culture.clear();
}
