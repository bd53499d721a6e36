// The report of keys and tables in a config file that match no member: the
// file quoted around each one, with the key marked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarn::appconfig {

struct UnknownKey {
  // Where the key starts: its 1-based line and byte offset in that line.
  // For a dotted key any part will do; the mark covers the whole key.
  size_t line = 0;
  size_t offset = 0;
  bool table = false;  // a table header, "missing table"; else "unknown field"
};

// Past this size the report names only how many keys it leaves out.
inline constexpr size_t kMaxReportBytes = 1 << 20;

// One block per entry, in the order given, joined by "\n---\n".
std::string unknownKeyReport(std::string_view text, const std::vector<UnknownKey>& keys);

// The lines of `text` split at "\n", each without its final "\r".
std::vector<std::string_view> splitLines(std::string_view text);

}  // namespace quarn::appconfig
