#pragma once

#include <string>

// The whole resource `id` as bytes; false (logged by the registry) when it
// does not exist.
bool read_resource_text(const std::string& id, std::string& text);
