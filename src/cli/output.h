// The shared forms of command output: aligned tables, JSON answers, times.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/time.h"
#include "cmdline/command.h"
#include "json/codec.h"

namespace quarn::cli {

// Text from the server is shown on the terminal, never obeyed by it. A
// control character other than tab and line feed is written as \x and two
// lower-case hex digits (ESC as \x1b, BEL as \x07, CR as \x0d, DEL as
// \x7f), a C1 control (U+0080 to U+009F) as \u and four (\u009b), and a
// byte that is not UTF-8 as \x and two (\xff); everything else, backslashes
// included, stays. Every line of text output that carries text from the
// server passes through it once (more does no harm), error messages in Run.
// JSON output keeps its own escapes, and the text of a log entry, the app's
// own output, is printed unchanged.
std::string escapeControls(std::string_view text);

// Left-aligned columns as wide as their widest cell (in code points) plus two
// spaces; the last cell of a line is not padded. Written in one piece; the
// cells of the rows pass through escapeControls.
void printTable(sys::Output& out, const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rows);

// Local time as "2026-12-15 15:41", "-" for the zero time.
std::string fmtTime(const Time& t);

// Registers --json, which makes a command print the API's answer instead.
void addJSONFlag(cmdline::Command& cmd, bool* json);

// Writes already encoded compact JSON indented, with a final newline.
Status printEncodedJSON(sys::Output& out, std::string_view compactJson);

// The record as the API client decoded it, indented, with a final newline.
template <class T>
Status printJSON(sys::Output& out, const T& record) {
  return printEncodedJSON(out, json::encode(record));
}

}  // namespace quarn::cli
