/*
 * Splits the first comma-separated record of a text into fields, and joins fields back into one
 * line. The reader pulls lines from LineReader on demand, since a quoted field can run past a line
 * end, and walks the current line through a view that shrinks from the front. Line number and
 * column move along with that view, so that an error can name its place.
 */
#include "cmdline/csv.h"

#include <string>

#include "base/text.h"

namespace quarn::cmdline {

namespace {

constexpr std::string_view kBareQuote = "bare \" in non-quoted-field";
constexpr std::string_view kQuote = "extraneous or missing \" in quoted-field";

// Reads the text line by line; a line keeps its "\n" (a "\r\n" end becomes
// "\n"), the last line may have none.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}

  bool done() const { return rest_.empty(); }

  std::string next() {
    size_t end = rest_.find('\n');
    std::string line(rest_.substr(0, end == std::string_view::npos ? rest_.size() : end + 1));
    rest_.remove_prefix(line.size());
    if (line.size() >= 2 && line.ends_with("\r\n")) {
      line.erase(line.size() - 2);
      line += '\n';
    } else if (end == std::string_view::npos && line.ends_with('\r')) {
      // Only the last line can lack a "\n". A "\r" left at its end counts as a line end too and is
      // dropped.
      line.pop_back();
    }
    return line;
  }

 private:
  std::string_view rest_;
};

// LineReader has already reduced "\r\n" to "\n", so one character is the longest line end to
// expect here.
size_t lineEndLength(std::string_view s) {
  return s.ends_with('\n') ? 1 : 0;
}

// The line where the record began is named only when the error lies on a later one, inside a field
// that spans lines.
Error parseError(int startLine, int line, size_t column, std::string_view what) {
  std::string text;
  if (startLine != line) text = "record on line " + std::to_string(startLine) + "; ";
  text += "parse error on line " + std::to_string(line) + ", column " + std::to_string(column) +
          ": " + std::string(what);
  return Error::plain(std::move(text));
}

}  // namespace

Result<std::vector<std::string>> readCsvRecord(std::string_view text) {
  LineReader reader(text);
  int lineNo = 0;
  std::string line;
  // Empty lines before the record are skipped.
  do {
    if (reader.done()) return fail(Error::plain("EOF"));
    line = reader.next();
    ++lineNo;
  } while (line.size() == lineEndLength(line));

  const int startLine = lineNo;
  std::vector<std::string> fields;
  std::string_view rest = line;
  size_t col = 1;
  while (true) {
    // An empty rest is an unquoted field as well: "a," leaves nothing after the comma and still
    // yields a second, empty field.
    if (rest.empty() || rest.front() != '"') {
      size_t comma = rest.find(',');
      std::string_view field = rest.substr(0, comma);
      if (comma == std::string_view::npos) field.remove_suffix(lineEndLength(field));
      if (size_t q = field.find('"'); q != std::string_view::npos) {
        // Columns count bytes from 1. In a"b the quote is at offset 1, so the error says column 2.
        return fail(parseError(startLine, lineNo, col + q, kBareQuote));
      }
      fields.emplace_back(field);
      if (comma == std::string_view::npos) return fields;
      rest.remove_prefix(comma + 1);
      col += comma + 1;
      continue;
    }

    // A quoted field, which may run over several lines.
    std::string field;
    rest.remove_prefix(1);
    col += 1;
    while (true) {
      size_t q = rest.find('"');
      if (q != std::string_view::npos) {
        field += rest.substr(0, q);
        rest.remove_prefix(q + 1);
        col += q + 1;
        if (!rest.empty() && rest.front() == '"') {
          field += '"';
          rest.remove_prefix(1);
          col += 1;
        } else if (!rest.empty() && rest.front() == ',') {
          rest.remove_prefix(1);
          col += 1;
          fields.push_back(std::move(field));
          break;
        } else if (rest.size() == lineEndLength(rest)) {
          fields.push_back(std::move(field));
          return fields;
        } else {
          // The column is that of the quote just passed: for "a"b, col is 4 by now and the error
          // says column 3.
          return fail(parseError(startLine, lineNo, col - 1, kQuote));
        }
      } else if (!rest.empty()) {
        field += rest;
        col += rest.size();
        if (reader.done()) {
          // An empty rest sends the next round to the error for a missing closing quote.
          rest = {};
          continue;
        }
        line = reader.next();
        // The view points into `line`, so it must be set again once `line` is replaced. The old
        // text is already copied into `field`.
        rest = line;
        ++lineNo;
        col = 1;
      } else {
        return fail(parseError(startLine, lineNo, col, kQuote));
      }
    }
  }
}

std::string writeCsvRecord(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& f = fields[i];
    // An empty field stays bare. A leading space forces quotes, as do commas, quotes and line
    // ends; a"b becomes "a""b".
    bool needsQuotes =
        !f.empty() &&
        (f == "\\." || f.find_first_of(",\"\r\n") != std::string::npos || isSpace(f.front()));
    if (!needsQuotes) {
      out += f;
      continue;
    }
    out += '"';
    for (char c : f) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

}  // namespace quarn::cmdline
