#pragma once

#include <string>

// Replaces the file at `path` with `content` so that, whatever happens on the
// way (a crash, a full disk, a power cut once the call has returned), the path
// holds either the old content or the new one completely. The new text goes to
// a temporary file in the same directory, is flushed to the disk and then
// renamed over the old file, whose permissions it keeps. Through a symbolic
// link the file it points to is replaced and the link stays. False when the
// new content could not be put in place; the old file is then untouched.
bool write_file_atomically(const std::string& path, const std::string& content);
