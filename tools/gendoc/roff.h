// Text for the man macros: escapes and the paragraphs of a help text.
#pragma once

#include <string>
#include <string_view>

namespace quarn::gendoc {

// Text safe inside a roff line: backslashes and hyphens escaped (a plain
// hyphen may print as a dash that cannot be copied into a shell), non-ASCII
// characters as named code points.
std::string roffEscape(std::string_view text);

// One escaped input line: a leading period or apostrophe would start a
// request, so it is protected.
std::string roffLine(std::string_view text);

// Lines of text to be filled, each escaped, each ending in a line end.
std::string roffText(std::string_view text);

// A help text as man paragraphs: blank lines separate paragraphs, indented
// lines (examples) are kept as they are, other lines are filled.
std::string roffParagraphs(std::string_view text);

}  // namespace quarn::gendoc
