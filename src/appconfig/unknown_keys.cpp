#include "appconfig/unknown_keys.h"

#include <algorithm>

#include "base/text.h"

namespace quarn::appconfig {

namespace {

bool isBareKeyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// The end of the key part that starts at `i`: a bare key or a quoted one.
size_t partEnd(std::string_view line, size_t i) {
  if (i >= line.size()) return i;
  char q = line[i];
  if (q == '"' || q == '\'') {
    size_t j = i + 1;
    while (j < line.size() && line[j] != q)
      j += (q == '"' && line[j] == '\\') ? 2 : 1;
    return std::min(j + 1, line.size());
  }
  size_t j = i;
  while (j < line.size() && isBareKeyChar(line[j]))
    ++j;
  return j;
}

// The start of the key part that ends just before `end`, or `end` when
// nothing there looks like one.
size_t partStart(std::string_view line, size_t end) {
  if (end == 0) return end;
  char last = line[end - 1];
  if (last == '\'') {
    size_t open = line.rfind('\'', end >= 2 ? end - 2 : 0);
    return open == std::string_view::npos || open >= end - 1 ? end : open;
  }
  if (last == '"') {
    // The opening quote is the first one before it not escaped by an odd
    // run of backslashes.
    for (size_t j = end - 1; j-- > 0;) {
      if (line[j] != '"') continue;
      size_t slashes = 0;
      while (slashes < j && line[j - 1 - slashes] == '\\')
        ++slashes;
      if (slashes % 2 == 0) return j;
    }
    return end;
  }
  size_t j = end;
  while (j > 0 && isBareKeyChar(line[j - 1]))
    --j;
  return j;
}

// The byte range of the whole dotted key one of whose parts starts at `at`.
std::pair<size_t, size_t> keySpan(std::string_view line, size_t at) {
  size_t start = at;
  for (;;) {
    size_t j = start;
    while (j > 0 && isBlank(line[j - 1]))
      --j;
    if (j == 0 || line[j - 1] != '.') break;
    --j;
    while (j > 0 && isBlank(line[j - 1]))
      --j;
    size_t prev = partStart(line, j);
    if (prev == j) break;
    start = prev;
  }
  size_t end = partEnd(line, at);
  for (;;) {
    size_t j = end;
    while (j < line.size() && isBlank(line[j]))
      ++j;
    if (j >= line.size() || line[j] != '.') break;
    ++j;
    while (j < line.size() && isBlank(line[j]))
      ++j;
    size_t next = partEnd(line, j);
    if (next == j) break;
    end = next;
  }
  return {start, end};
}

// Where the key of a table header starts: after "[" or "[[" and blanks.
size_t headerKeyStart(std::string_view line, size_t at) {
  size_t i = at;
  while (i < line.size() && (line[i] == '[' || isBlank(line[i])))
    ++i;
  return i;
}

bool isBlankLine(std::string_view line) {
  return trimAsciiSpace(line).empty();
}

void appendLine(std::string& out, size_t number, size_t width, std::string_view text) {
  std::string digits = std::to_string(number);
  out.append(width - digits.size(), ' ');
  out += digits;
  out += '|';
  if (!text.empty()) {
    out += ' ';
    out += text;
  }
  out += '\n';
}

std::string block(const std::vector<std::string_view>& lines, const UnknownKey& key) {
  const size_t at = std::clamp<size_t>(key.line, 1, lines.size());
  size_t first = at > 3 ? at - 3 : 1;
  size_t last = std::min(at + 3, lines.size());
  while (first < at && isBlankLine(lines[first - 1]))
    ++first;
  while (last > at && isBlankLine(lines[last - 1]))
    --last;
  const size_t width = std::to_string(last).size();

  std::string_view line = lines[at - 1];
  size_t offset = std::min(key.offset, line.size());
  if (key.table) offset = headerKeyStart(line, offset);
  auto [start, end] = keySpan(line, offset);
  size_t marks = std::max<size_t>(1, std::min(end, line.size()) - std::min(start, line.size()));

  std::string out;
  for (size_t n = first; n <= at; ++n)
    appendLine(out, n, width, lines[n - 1]);
  out.append(width, ' ');
  out += "| ";
  out.append(start, ' ');
  out.append(marks, '~');
  out += key.table ? " missing table\n" : " unknown field\n";
  for (size_t n = at + 1; n <= last; ++n)
    appendLine(out, n, width, lines[n - 1]);
  out.pop_back();
  return out;
}

}  // namespace

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t i = 0;
  for (;;) {
    size_t nl = text.find('\n', i);
    std::string_view line = text.substr(i, nl == std::string_view::npos ? text.size() - i : nl - i);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    i = nl + 1;
  }
  return lines;
}

std::string unknownKeyReport(std::string_view text, const std::vector<UnknownKey>& keys) {
  const std::vector<std::string_view> lines = splitLines(text);
  std::string report;
  for (size_t i = 0; i < keys.size(); ++i) {
    // Every block quotes whole lines, so many keys on one long line would
    // make the report grow with the square of the file.
    if (report.size() >= kMaxReportBytes) {
      report += "\n---\n" + std::to_string(keys.size() - i) + " more unknown keys not shown";
      break;
    }
    if (i > 0) report += "\n---\n";
    report += block(lines, keys[i]);
  }
  return report;
}

}  // namespace quarn::appconfig
