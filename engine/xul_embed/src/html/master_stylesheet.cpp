/*
 * Holds the default stylesheet as one raw string literal and hands out a pointer to it. The
 * literal has static storage, so the pointer stays valid for the life of the program and must not
 * be freed. The rules give HTML's elements their usual display types, margins, fonts and list and
 * table layout. They also size the form controls and iframes; an iframe's laid-out box is what
 * sync_frames reads to place the frame's child window.
 */
#include "html/master_stylesheet.h"

namespace {

// head, script, style and the like are hidden so their text is never laid out, and [hidden] hides
// any element that carries that attribute. Options and optgroups inside a select are not
// displayed, so their text stays out of the control's box; open_list shows them in its own popup
// instead. Hidden inputs take no space. Body and control fonts use pixel sizes, while heading
// sizes use em, so they scale with the surrounding font. An iframe is 300 by 150 pixels with a 2px
// border unless a page's own styles say otherwise.
const char* const k_stylesheet = R"css(
html { display: block; }
head, base, basefont, datalist, link, meta, noembed, noframes, param, rp, script, style, template, title,
area, noscript { display: none; }
[hidden] { display: none; }

body {
    display: block;
    margin: 8px;
    font-family: "DejaVu Sans", sans-serif;
    font-size: 16px;
    line-height: normal;
    color: #000000;
}

address, article, aside, blockquote, center, details, dialog, dir, div, dl, fieldset, figcaption, figure,
footer, form, header, hgroup, legend, listing, main, menu, nav, ol, p, plaintext, pre, section, summary,
ul, xmp { display: block; }

p, dl, multicol { margin-top: 1em; margin-bottom: 1em; }
blockquote, figure { margin: 1em 40px; }
address, i, em, cite, dfn, var { font-style: italic; }
center { text-align: center; }

h1, h2, h3, h4, h5, h6 { display: block; font-weight: bold; }
h1 { font-size: 2em; margin: 0.67em 0; }
h2 { font-size: 1.5em; margin: 0.83em 0; }
h3 { font-size: 1.17em; margin: 1em 0; }
h4 { font-size: 1em; margin: 1.33em 0; }
h5 { font-size: 0.83em; margin: 1.67em 0; }
h6 { font-size: 0.67em; margin: 2.33em 0; }

b, strong, th { font-weight: bold; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
big { font-size: 1.17em; }
small, sub, sup { font-size: 0.83em; }
sub { vertical-align: sub; }
sup { vertical-align: super; }
nobr { white-space: nowrap; }

pre, xmp, plaintext, listing { white-space: pre; margin-top: 1em; margin-bottom: 1em; }
pre, code, kbd, samp, tt, xmp, plaintext, listing { font-family: "DejaVu Sans Mono", monospace; font-size: 13px; }

a:link, a:visited { color: #1a3f9c; text-decoration: underline; }

ul, menu, dir { list-style-type: disc; margin: 1em 0; padding-left: 40px; }
ol { list-style-type: decimal; margin: 1em 0; padding-left: 40px; }
li { display: list-item; }
ul ul, ol ul { list-style-type: circle; }
ol ol ul, ol ul ul, ul ol ul, ul ul ul { list-style-type: square; }
ul ul, ul ol, ol ol, ol ul { margin-top: 0; margin-bottom: 0; }
dt { display: block; }
dd { display: block; margin-left: 40px; }

hr {
    display: block;
    height: 0;
    margin: 0.5em auto;
    border-style: inset;
    border-width: 1px;
    border-color: #a0a0a0;
}

img { display: inline-block; }

table { display: table; border-collapse: separate; border-spacing: 2px; text-align: left; }
caption { display: table-caption; text-align: center; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
col { display: table-column; }
colgroup { display: table-column-group; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { text-align: center; }

button, input, select, iframe { display: inline-block; }
button {
    padding: 4px 12px;
    border: 1px solid #707070;
    border-radius: 3px;
    background-color: #e6e6e6;
    color: #000000;
    font-size: 14px;
    text-align: center;
}
input, select {
    width: 150px;
    height: 20px;
    border: 1px solid #707070;
    background-color: #ffffff;
    color: #000000;
    font-size: 14px;
}
input[type="range"] { height: 18px; border-style: none; background-color: transparent; }
input[type="checkbox"] { width: 14px; height: 14px; margin: 2px 4px; }
input[type="hidden"] { display: none; }
select option, select optgroup { display: none; }
iframe { width: 300px; height: 150px; border: 2px inset #909090; }
)css";

} // namespace

// Returns the same pointer on every call.
const char* master_stylesheet()
{
    return k_stylesheet;
}
