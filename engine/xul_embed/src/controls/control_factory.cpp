/*
 * Maps a tag and its attributes to the interface's own element classes, returning null when
 * litehtml should build the element itself.
 */
#include "controls/control_factory.h"

#include "controls/button_control.h"
#include "controls/checkbox_control.h"
#include "controls/range_control.h"
#include "controls/select_control.h"
#include "controls/text_control.h"
#include "html/frame_element.h"

#include <string>

namespace {

std::string lower(std::string text)
{
    // ASCII-only lowercasing, so type="RANGE" matches range; other bytes pass unchanged.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

litehtml::element::ptr create_interface_element(const char* tag, const litehtml::string_map& attributes,
                                                const std::shared_ptr<litehtml::document>& document)
{
    // A null tag becomes empty and so falls through to null.
    const std::string name = tag ? tag : "";
    if (name == "button")
        return std::make_shared<Button_control>(document);
    if (name == "select")
        return std::make_shared<Select_control>(document);
    if (name == "iframe")
        return std::make_shared<Frame_element>(document);
    if (name != "input")
        return nullptr;
    const auto found = attributes.find("type");
    // A missing type defaults to text, and unknown types such as email also end at Text_control.
    const std::string type = found == attributes.end() ? "text" : lower(found->second);
    if (type == "range")
        return std::make_shared<Range_control>(document);
    if (type == "checkbox")
        return std::make_shared<Checkbox_control>(document);
    // Hidden inputs get no control and are left to litehtml.
    if (type == "hidden")
        return nullptr;
    return std::make_shared<Text_control>(document);
}
