// Any answer body split into values as the bytes arrive, and read as a
// log feed: how the bytes arrive must not change what is read, a limit
// only cuts the values short, and the values are the body's own bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api/logs.h"
#include "client/logstream.h"
#include "client/value_reader.h"
#include "piece_body.h"
#include "sys/context.h"

namespace {

using namespace quarn;
using fuzz::PieceBody;

// The values one reader splits the text into, then how it ended: empty at
// the end of the text, else the error.
struct Framing {
  std::vector<std::string> values;
  std::string outcome;
};

constexpr char kTooLarge[] = "value too large";

Framing frame(std::string_view text, size_t piece, size_t limit) {
  PieceBody body(text, piece);
  client::ValueReader reader(body, limit, kTooLarge);
  Framing out;
  for (;;) {
    auto value = reader.next();
    if (!value) {
      out.outcome = value.error().text();
      return out;
    }
    if (!*value) return out;
    if ((*value)->empty() || (*value)->size() > limit) std::abort();
    out.values.emplace_back(**value);
  }
}

bool isJsonSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Read in pieces and under a limit, the text splits into the same values as
// read at once without one, cut short at the first value above the limit.
void checkFraming(std::string_view text, size_t piece, size_t limit) {
  Framing whole = frame(text, text.size() + 1, text.size() + 1);
  // The values are the text's own bytes, in order, with only white space
  // between them.
  size_t at = 0;
  for (const std::string& v : whole.values) {
    while (at < text.size() && isJsonSpace(text[at]))
      ++at;
    if (text.substr(at, v.size()) != v) std::abort();
    at += v.size();
  }

  Framing pieces = frame(text, piece, limit);
  size_t k = pieces.values.size();
  if (k > whole.values.size()) std::abort();
  if (!std::equal(pieces.values.begin(), pieces.values.end(), whole.values.begin())) std::abort();
  if (pieces.outcome == kTooLarge) {
    bool longerValue = k < whole.values.size() && whole.values[k].size() > limit;
    bool unfinished = k == whole.values.size() && !whole.outcome.empty();
    if (!longerValue && !unfinished) std::abort();
  } else if (k != whole.values.size() || pieces.outcome != whole.outcome) {
    std::abort();
  }
}

struct Feed {
  std::vector<api::LogLine> lines;
  std::string outcome;
};

Feed readFeed(std::string_view text, size_t piece) {
  sys::Context ctx;
  client::LogStream stream(std::make_unique<PieceBody>(text, piece), ctx);
  Feed out;
  api::LogLine line;
  for (;;) {
    auto got = stream.next(line);
    if (!got) {
      out.outcome = got.error().text();
      break;
    }
    if (!*got) break;
    out.lines.push_back(line);
  }
  // Nothing is read after the end.
  auto after = stream.next(line);
  if (out.outcome.empty() && (!after || *after)) std::abort();
  return out;
}

void checkFeed(std::string_view text, size_t piece) {
  Feed whole = readFeed(text, text.size() + 1);
  Feed pieces = readFeed(text, piece);
  if (pieces.lines != whole.lines || pieces.outcome != whole.outcome) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The last byte chooses how the bytes arrive, the limit and whether the
  // bytes are split into values or read as a log feed, so that seeds stay
  // plain answers.
  uint8_t knob = size > 0 ? data[size - 1] : 0;
  size_t piece = 1 + knob % 13;
  size_t limit = knob & 2 ? size + 1 : 1 + knob % 97;
  if (knob & 1) {
    checkFraming(text, piece, limit);
  } else {
    checkFeed(text, piece);
  }
  return 0;
}
