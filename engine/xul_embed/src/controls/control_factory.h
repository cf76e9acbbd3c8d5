#pragma once

#include <litehtml/litehtml.h>

// The interface's own elements: <button>, <input> (range, checkbox, and
// text for every other type except hidden), <select> and <iframe>; null for
// any other tag, which litehtml makes itself.
litehtml::element::ptr create_interface_element(const char* tag, const litehtml::string_map& attributes,
                                                const std::shared_ptr<litehtml::document>& document);
