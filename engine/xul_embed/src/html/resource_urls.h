#pragma once

#include <string>

// Where the references of a document (<link href>, <img src>, url() in a
// stylesheet, <iframe src>) lead: resources of the registry, relative to the
// resource that names them. Anything else is refused: other schemes
// (http:, file:, data:, ...), absolute paths, and ".." above the root of
// the registry's ids.
namespace Resource_urls {

// The id that `url` names relative to the resource `base` (whose folder it
// is relative to). The query and fragment parts are dropped. False with the
// reason when the reference is refused.
bool resolve(const std::string& base, const std::string& url, std::string& resolved, std::string& reason);

} // namespace Resource_urls
