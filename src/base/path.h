// Lexical path operations on "/"-separated paths; nothing is looked up on disk.
#pragma once

#include <string>
#include <string_view>

namespace quarn {

// Repeated separators become one, "." elements go, ".." removes the element
// before it where there is one (a leading ".." of a relative path stays, "/.."
// is "/"), a trailing separator goes, and an empty result is ".".
std::string cleanPath(std::string_view path);

// The directory part of a path: "." for a bare file name.
std::string dirName(std::string_view path);
// The last element of a path.
std::string baseName(std::string_view path);

}  // namespace quarn
