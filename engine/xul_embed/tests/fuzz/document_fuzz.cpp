// Feeds arbitrary bytes to the checks every document passes before it is
// opened, and what they let through to the layout library, which builds,
// lays out and draws it. Besides not crashing or leaking: writing changed
// attributes into an accepted document keeps it acceptable, and a document
// that passed the checks always opens.

#include "html/markup_check.h"
#include "html/markup_rewrite.h"
#include "html/ui_document.h"

#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Refused references and pictures are logged; the console copy would
    // only slow the search.
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string problem;
    if (!Markup_check::check_document(text, problem))
        return 0;

    Attribute_changes changes;
    changes["a"]["class"] = Attribute_change{"b c", false};
    changes["a"]["title"] = Attribute_change{"", true};
    changes["x"]["value"] = Attribute_change{"\"<>&'", false};
    if (!Markup_check::check_document(rewrite_attributes(text, changes), problem))
        __builtin_trap();

    std::unique_ptr<Ui_document> document = Ui_document::from_text("fuzz/page.html", text, 320, 240, problem);
    if (!document)
        __builtin_trap();
    std::string value;
    if (document->find("a"))
        document->set_attribute("a", "class", "b", problem);
    if (document->find("t"))
        document->set_text("t", "changed text", problem);
    document->update();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 240);
    cairo_t* context = cairo_create(surface);
    document->draw(context, litehtml::position(0, 0, 320, 240));
    cairo_destroy(context);
    cairo_surface_destroy(surface);
    return 0;
}
