#pragma once

#include <map>
#include <string>

// Attribute changes a script made to elements of a document, by element id:
// for each attribute its new value, or its removal.
struct Attribute_change
{
    std::string value;
    bool removed = false;
};
using Attribute_changes = std::map<std::string, std::map<std::string, Attribute_change>>;

// The document's text with the start tags of the changed elements written
// anew: attributes set, replaced or removed, the others kept. The layout
// library matches style rules only while it builds a document, so changed
// classes and attributes take effect by building it again from this text.
// Comments and the raw text of <script>, <style> and their like are copied
// unchanged.
std::string rewrite_attributes(const std::string& html, const Attribute_changes& changes);
