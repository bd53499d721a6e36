// Turns compact JSON into the layout people read: one member or element per
// line, two spaces per level, a space after each colon, {} and [] kept empty.
#pragma once

#include <string>
#include <string_view>

namespace quarn::json {

// Expects valid JSON; white space between tokens is dropped. No final newline.
std::string indent(std::string_view compactJson);

}  // namespace quarn::json
