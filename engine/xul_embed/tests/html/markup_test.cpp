/*
 * Tests the HTML helpers against tables of inputs and expected results: where UTF-8 first goes
 * wrong, how deep markup nests, whole-document refusal, resolving resource references against a
 * base path, replacing dotted text ids with escaped text, and rewriting attributes of elements
 * picked by id. Most tests walk a Case array in a loop and print the input, or its first 60
 * characters, when a result differs.
 */
#include "html/markup_check.h"
#include "html/markup_rewrite.h"
#include "html/resource_urls.h"
#include "html/text_entities.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds deep or long inputs by concatenation; a count of zero or less gives an empty string.
std::string repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// Keeps only the verdict of check_nesting; the explanation it writes into `problem` is dropped.
bool nests_within_limits(const std::string& html)
{
    std::string problem;
    return Markup_check::check_nesting(html.data(), html.size(), problem);
}

} // namespace

TEST(Markup_check, finds_the_first_byte_that_is_not_utf8)
{
    struct Case
    {
        std::string text;
        size_t offset;
    };
    // The expected offset is the lead byte of the broken sequence, not the byte where it breaks:
    // "ab\xC3" reports 2 although the text ends at 3. The last case is a valid two-byte character
    // followed by 0xFF at index 2. npos means the whole text is valid.
    const Case cases[] = {
        {"plain ascii", std::string::npos},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", std::string::npos},
        {"ab\xC3", 2},                        // cut short
        {"ab\xC0\xAF", 2},                    // overlong
        {"\xE0\x80\xAF", 0},                  // overlong three bytes
        {"x\xED\xA0\x80", 1},                 // surrogate
        {"xy\xF4\x90\x80\x80", 2},            // above U+10FFFF
        {"ok\x80", 2},                        // lone continuation
        {"\xC3\xA9\xFF", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Markup_check::find_invalid_utf8(c.text.data(), c.text.size()), c.offset) << c.text;
}

TEST(Markup_check, counts_nesting_as_a_parser_would)
{
    struct Case
    {
        std::string html;
        bool accepted;
    };
    // The limit is 256 open elements: 256 divs pass and 257 fail. Closed elements stop counting,
    // so 200 open, 200 closed and 200 open again peak at 200. Tables have their own, tighter
    // limit: 8 nested table-row-cell triples (24 elements) pass but 9 fail. A quoted `>` does not
    // end a tag, and a raw text end tag matches in any letter case.
    const Case cases[] = {
        {repeat("<div>", 256), true},
        {repeat("<div>", 257), false},
        {repeat("<div>", 200) + repeat("</div>", 200) + repeat("<div>", 200), true},
        {repeat("<table><tr><td>", 8), true},
        {repeat("<table><tr><td>", 9), false},
        // End tags HTML implies: paragraphs, list items and cells close their
        // predecessors.
        {"<body>" + repeat("<p>text", 3000), true},
        {"<ul>" + repeat("<li>item", 3000) + "</ul>", true},
        {"<table>" + repeat("<tr><td>a<td>b", 2000) + "</table>", true},
        {"<select>" + repeat("<option>x", 2000) + "</select>", true},
        {"<dl>" + repeat("<dt>a<dd>b", 2000) + "</dl>", true},
        // Void and self-closed elements hold nothing.
        {repeat("<br><img src=x><input type=text><span/>", 2000), true},
        // Markup in raw text, comments and quoted attributes is no markup.
        {"<script>" + repeat("<div>", 2000) + "</script>", true},
        {"<style>" + repeat("<div>", 2000) + "</STYLE>", true},
        {"<!--" + repeat("<div>", 2000) + "-->", true},
        {"<p title=\"" + repeat("<div>", 2000) + "\">", true},
        {"<p title='>" + repeat("<div>", 300) + "'>", true},
        {repeat("<b>", 300), false},
    };
    // The long inputs run to thousands of characters, so only their start is printed.
    for (const Case& c : cases)
        EXPECT_EQ(nests_within_limits(c.html), c.accepted) << c.html.substr(0, 60);
}

// The size limit is inclusive: exactly 1024 * 1024 bytes pass and one more fails. In "<p>bad
// \xFF</p>" the byte 0xFF sits after seven characters, so the problem text names offset 7. Nine
// nested tables fail on the table limit even without explicit rows.
TEST(Markup_check, documents_are_refused_for_size_encoding_or_depth)
{
    std::string problem;
    EXPECT_TRUE(Markup_check::check_document("<p>fine</p>", problem));
    EXPECT_FALSE(Markup_check::check_document(std::string(1024 * 1024 + 1, 'a'), problem));
    EXPECT_NE(problem.find("1 MiB"), std::string::npos);
    EXPECT_TRUE(Markup_check::check_document(std::string(1024 * 1024, 'a'), problem));
    EXPECT_FALSE(Markup_check::check_document("<p>bad \xFF</p>", problem));
    EXPECT_NE(problem.find("offset 7"), std::string::npos) << problem;
    EXPECT_FALSE(Markup_check::check_document(repeat("<table><td>", 9), problem));
    EXPECT_NE(problem.find("tables"), std::string::npos);
}

// References resolve against the base's folder, with dot segments folded and query and fragment
// dropped. For example, base gui/style/ui.css gives folder gui/style, "../images/bg.png?v=2#top"
// climbs to gui, and the result is gui/images/bg.png. A reference is refused if it climbs above
// the root, starts with a slash, has a scheme, contains a backslash, is empty or is only a
// fragment.
TEST(Resource_urls, references_resolve_inside_the_registry_only)
{
    struct Case
    {
        const char* base;
        const char* url;
        const char* resolved; // null: refused
    };
    const Case cases[] = {
        {"gui/start.html", "style/ui.css", "gui/style/ui.css"},
        {"gui/start.html", "./style/../ui.css", "gui/ui.css"},
        {"gui/pages/a.html", "../images/b.png", "gui/images/b.png"},
        {"gui/style/ui.css", "../images/bg.png?v=2#top", "gui/images/bg.png"},
        {"index.html", "pic.png", "pic.png"},
        {"gui/start.html", "../../etc/passwd", nullptr},
        {"gui/start.html", "/etc/passwd", nullptr},
        {"gui/start.html", "file:///etc/passwd", nullptr},
        {"gui/start.html", "http://example.com/x.png", nullptr},
        {"gui/start.html", "data:image/png;base64,AAAA", nullptr},
        {"gui/start.html", "javascript:alert(1)", nullptr},
        {"gui/start.html", "..\\secret", nullptr},
        {"gui/start.html", "", nullptr},
        {"gui/start.html", "#anchor", nullptr},
    };
    for (const Case& c : cases)
    {
        std::string resolved, reason;
        // When the verdict is wrong, `reason` is printed to explain it.
        const bool done = Resource_urls::resolve(c.base, c.url, resolved, reason);
        EXPECT_EQ(done, c.resolved != nullptr) << c.url << ": " << reason;
        // The path is compared only when both the table and the call produced one, so a wrong
        // verdict is not reported a second time as a wrong path.
        if (c.resolved && done)
        {
            EXPECT_EQ(resolved, c.resolved) << c.url;
        }
    }
}

TEST(Text_entities, dotted_ids_become_escaped_texts)
{
    // The known id maps to text containing markup and an ampersand, to show that substituted text
    // is escaped. Any other id comes back in brackets, so the output shows exactly which id was
    // asked for.
    auto lookup = [](const std::string& id) {
        if (id == "menu.new_game")
            return std::string("New <b>game</b> & more");
        return "[" + id + "]";
    };
    struct Case
    {
        const char* source;
        const char* result;
    };
    // Only names made of dot-separated, non-empty runs of letters, digits and underscores, ending
    // in a semicolon, are looked up, including inside attribute values. Standard and numeric
    // references pass through untouched. So does anything malformed: a trailing dot, a leading
    // dot, a double dot, a missing semicolon or a hyphen.
    const Case cases[] = {
        {"<p>&menu.new_game;</p>", "<p>New &lt;b&gt;game&lt;/b&gt; &amp; more</p>"},
        {"&amp; &lt; &#233; &nbsp;", "&amp; &lt; &#233; &nbsp;"},
        {"<a title=\"&a.b.c;\">&x_1.y2;</a>", "<a title=\"[a.b.c]\">[x_1.y2]</a>"},
        {"&menu.; &.x; &a..b; &a.b &a.b-c;", "&menu.; &.x; &a..b; &a.b &a.b-c;"},
        {"&menu.new_game;&menu.new_game;", "New &lt;b&gt;game&lt;/b&gt; &amp; moreNew &lt;b&gt;game&lt;/b&gt; &amp; more"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text_entities::substitute(c.source, lookup), c.result) << c.source;
    // A single quote is escaped as the numeric reference &#39;.
    EXPECT_EQ(Text_entities::escape("'\"<>&"), "&#39;&quot;&lt;&gt;&amp;");
}

// Attribute_changes maps element id, then attribute name, to a value and a flag. In this test a
// true flag removes the attribute (title on a) and a false flag sets it: class on a is replaced,
// and disabled on b is added before "/>". Written values are double-quoted with inner quotes
// escaped. Ids may be quoted or bare. Tags inside the comment and the script are left alone even
// though they carry id a, and so is element c, which has no entry. An empty change set returns the
// input unchanged.
TEST(Markup_rewrite, changed_attributes_are_written_into_the_element_tags)
{
    Attribute_changes changes;
    changes["a"]["class"] = {"on \"x\"", false};
    changes["a"]["title"] = {"", true};
    changes["b"]["disabled"] = {"", false};
    const std::string html = "<div id=a class=off title='t'>x</div><!-- <p id=a> -->"
                             "<script>if (a<b) document.write('<p id=\"a\">');</script>"
                             "<input id=\"b\" type=\"text\"/><p id=c class=k>";
    const std::string rewritten = rewrite_attributes(html, changes);
    EXPECT_EQ(rewritten, "<div id=a class=\"on &quot;x&quot;\">x</div><!-- <p id=a> -->"
                         "<script>if (a<b) document.write('<p id=\"a\">');</script>"
                         "<input id=\"b\" type=\"text\" disabled=\"\"/><p id=c class=k>");
    EXPECT_EQ(rewrite_attributes(html, {}), html);
}
