#pragma once

#include <litehtml/litehtml.h>

// <iframe src>: an empty box, sized by the stylesheet, where the window of
// the document shows a child window with the framed document. What the
// markup puts inside it (fallback text) is not shown.
class Frame_element : public litehtml::html_tag
{
public:
    using litehtml::html_tag::html_tag;

    bool appendChild(const litehtml::element::ptr&) override { return false; }
};
