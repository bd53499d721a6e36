#include "cli/output.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/text.h"
#include "json/indent.h"
#include "sys/clock.h"

namespace quarn::cli {

namespace {

constexpr size_t kPadding = 2;

using Line = std::vector<std::string>;

// Aligns the cells of consecutive lines column by column. A column block is
// a run of lines that all have a cell in that column before their last one;
// each block is as wide as its widest cell, so a short line in the middle
// starts new blocks for the columns it lacks.
class ColumnWriter {
 public:
  explicit ColumnWriter(const std::vector<Line>& lines) : lines_(lines) {}

  std::string format() {
    format(0, lines_.size());
    return out_;
  }

 private:
  static bool hasAlignedCell(const Line& line, size_t column) { return column + 1 < line.size(); }

  void format(size_t line0, size_t line1) {
    size_t column = widths_.size();
    for (size_t cur = line0; cur < line1; ++cur) {
      if (!hasAlignedCell(lines_[cur], column)) continue;
      writeLines(line0, cur);
      line0 = cur;
      size_t width = 0;
      for (; cur < line1 && hasAlignedCell(lines_[cur], column); ++cur) {
        width = std::max(width, runeCount(lines_[cur][column]) + kPadding);
      }
      widths_.push_back(width);
      format(line0, cur);
      widths_.pop_back();
      line0 = cur;
      if (cur == line1) return;
    }
    writeLines(line0, line1);
  }

  void writeLines(size_t line0, size_t line1) {
    for (size_t i = line0; i < line1; ++i) {
      const Line& line = lines_[i];
      for (size_t j = 0; j < line.size(); ++j) {
        out_ += line[j];
        if (j < widths_.size()) out_.append(widths_[j] - runeCount(line[j]), ' ');
      }
      out_ += '\n';
    }
  }

  const std::vector<Line>& lines_;
  std::vector<size_t> widths_;
  std::string out_;
};

void appendHex(std::string& out, char prefix, uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '\\';
  out += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out += kHex[(value >> shift) & 0xF];
}

}  // namespace

std::string escapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t len;
    char32_t c = decodeRune(text, i, len);
    if (c == static_cast<char32_t>(-1)) {
      // A terminal in an 8-bit mode would read such a byte as a C1 control.
      appendHex(out, 'x', static_cast<unsigned char>(text[i]), 2);
    } else if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
      appendHex(out, 'x', c, 2);
    } else if (c >= 0x80 && c <= 0x9F) {
      appendHex(out, 'u', c, 4);
    } else {
      out.append(text, i, len);
    }
    i += len;
  }
  return out;
}

void printTable(sys::Output& out, const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rows) {
  std::vector<Line> lines;
  lines.reserve(rows.size() + 1);
  lines.push_back(header);
  for (const Line& row : rows) {
    Line& line = lines.emplace_back();
    line.reserve(row.size());
    for (const std::string& cell : row)
      line.push_back(escapeControls(cell));
  }
  out << ColumnWriter(lines).format() << sys::flush;
}

std::string fmtTime(const Time& t) {
  if (t.isZero()) return "-";
  sys::CivilTime local = sys::toLocal(t);
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}", local.year, local.month, local.day,
                     local.hour, local.minute);
}

void addJSONFlag(cmdline::Command& cmd, bool* json) {
  cmd.flags().boolVar(json, "json", 0, false, "Print the API answer as JSON");
}

Status printEncodedJSON(sys::Output& out, std::string_view compactJson) {
  out << json::indent(compactJson) << '\n' << sys::flush;
  if (out.failed()) return fail(Error::plain("writing the answer: output stream failed"));
  return {};
}

}  // namespace quarn::cli
