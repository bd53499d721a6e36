/*
 * Turns plain text into roff input in layers: roffEscape rewrites single characters, roffLine
 * guards the first column, and roffText and roffParagraphs split a text and pass its lines through
 * roffLine. The last two return complete lines, so their result must be appended where a new line
 * begins. No state survives a call.
 */
#include "roff.h"

#include <fmt/format.h>

#include <vector>

#include "base/text.h"

namespace quarn::gendoc {

namespace {

// The views point into `text`, which must outlive them. A final line end adds no empty line:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool blank(std::string_view line) {
  return trimSpace(line).empty();
}

bool indented(std::string_view line) {
  return !line.empty() && (line.front() == ' ' || line.front() == '\t');
}

}  // namespace

std::string roffEscape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // "é", bytes C3 A9, becomes \[u00E9], and `len` moves the loop past both bytes.
    if (c >= 0x80) {
      size_t len = 1;
      char32_t cp = decodeRune(text, i, len);
      out += cp == static_cast<char32_t>(-1)
                 ? std::string("\\[uFFFD]")
                 : fmt::format("\\[u{:04X}]", static_cast<uint32_t>(cp));
      i += len;
      continue;
    }
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  return out;
}

std::string roffLine(std::string_view text) {
  std::string line = roffEscape(text);
  if (!line.empty() && (line.front() == '.' || line.front() == '\'')) line.insert(0, "\\&");
  return line;
}

std::string roffText(std::string_view text) {
  std::string out;
  for (std::string_view line : splitLines(text)) {
    // Roff breaks the filled text at an empty line or a leading space, so neither is passed on.
    if (!blank(line)) out += roffLine(trimSpace(line)) + "\n";
  }
  return out;
}

std::string roffParagraphs(std::string_view text) {
  std::string out;
  bool inParagraph = false;
  bool inExample = false;
  auto closeExample = [&] {
    if (inExample) out += ".fi\n.RE\n";
    inExample = false;
  };
  for (std::string_view line : splitLines(text)) {
    // Tested before indentation, so a line of spaces alone ends the example and the paragraph.
    if (blank(line)) {
      closeExample();
      inParagraph = false;
      continue;
    }
    if (!inParagraph) {
      out += ".PP\n";
      inParagraph = true;
    }
    if (indented(line)) {
      if (!inExample) out += ".RS 4\n.nf\n";
      inExample = true;
      // Four leading spaces leave two; two spaces or one tab leave none.
      size_t start = line.find_first_not_of(" \t");
      // Example lines keep their own indentation beyond the first level.
      out += roffLine(line.substr(std::min<size_t>(start, 2))) + "\n";
      continue;
    }
    closeExample();
    out += roffLine(trimSpace(line)) + "\n";
  }
  // A text may end inside an example; without this, .nf would stay in force for whatever follows.
  closeExample();
  return out;
}

}  // namespace quarn::gendoc
