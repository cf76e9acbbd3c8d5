#pragma once

#include <cstddef>
#include <string>

// Checks on a document's bytes before the HTML parser and the layout see
// them. Both are linear in the size of the text.
namespace Markup_check {

constexpr size_t k_max_document_bytes = 1024 * 1024;
constexpr int k_max_element_depth = 256;
// Table layout costs about three times as much per nesting level.
constexpr int k_max_table_depth = 8;

// The offset of the first byte that does not start a well-formed UTF-8
// sequence (overlong forms, surrogates and code points above U+10FFFF
// included), or std::string::npos when the whole text is UTF-8.
size_t find_invalid_utf8(const char* data, size_t size);

// Scans the tags of an HTML text as an HTML parser would nest them (void
// and self-closed elements, raw text of <script> and <style>, comments, and
// the end tags HTML implies for <p>, <li>, <td> and their like), without
// building anything. False, with the reason in `problem`, when elements nest
// deeper than k_max_element_depth or tables deeper than k_max_table_depth.
bool check_nesting(const char* data, size_t size, std::string& problem);

// Size, encoding and nesting together, as documents are checked before they
// are opened. False with the reason (naming the byte offset of a bad UTF-8
// sequence).
bool check_document(const std::string& text, std::string& problem);

} // namespace Markup_check
