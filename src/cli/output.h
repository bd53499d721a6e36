// The shared forms of command output: aligned tables, JSON answers, times.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/time.h"
#include "cmdline/command.h"
#include "json/codec.h"

namespace quarn::cli {

// Left-aligned columns as wide as their widest cell (in code points) plus two
// spaces; the last cell of a line is not padded. Written in one piece.
void printTable(std::ostream& out, const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rows);

// Local time as "2026-12-15 15:41", "-" for the zero time.
std::string fmtTime(const Time& t);

// Registers --json, which makes a command print the API's answer instead.
void addJSONFlag(cmdline::Command& cmd, bool* json);

// Writes already encoded compact JSON indented, with a final newline.
Status printEncodedJSON(std::ostream& out, std::string_view compactJson);

// The record as the API client decoded it, indented, with a final newline.
template <class T>
Status printJSON(std::ostream& out, const T& record) {
  return printEncodedJSON(out, json::encode(record));
}

}  // namespace quarn::cli
