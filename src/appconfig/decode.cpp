/*
 * Turns the text of quarn.toml into a Config, refusing wrong types and unknown keys. Decode strips
 * a byte order mark and hands the text to a Decoder, which checks its shape, parses it and walks
 * the tree with one method per section. The walk does not stop at a problem: it keeps the earliest
 * failure and collects the positions of unknown keys, and run looks at both afterwards. A failure
 * takes precedence over unknown keys, and defaults are filled in only when there is neither.
 * Positions tie the steps together, since they order keys, choose the failure and match lines to
 * headers.
 */
#include "appconfig/decode.h"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <compare>
#include <optional>
#include <string>
#include <vector>

#include "appconfig/defaults.h"
#include "appconfig/toml_guard.h"
#include "appconfig/unknown_keys.h"
#include "base/text.h"

namespace quarn::appconfig {

namespace {

// A place in the file as the TOML reader counts it: 1-based line, 1-based
// column in code points.
struct Pos {
  uint32_t line = 0;
  uint32_t column = 0;
  friend auto operator<=>(const Pos&, const Pos&) = default;
};

Pos posOf(const toml::source_region& r) {
  return {r.begin.line, r.begin.column};
}

std::string_view kindOf(const toml::node& n) {
  switch (n.type()) {
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a float";
    case toml::node_type::boolean:
      return "a boolean";
    case toml::node_type::date:
      return "a date";
    case toml::node_type::time:
      return "a time";
    case toml::node_type::date_time:
      return "a date-time";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::table:
      return "a table";
    case toml::node_type::none:
      break;
  }
  return "nothing";
}

// The index of the member that `key` names: exactly, else ignoring ASCII
// letter case; -1 for none.
template <size_t N>
int memberIndex(std::string_view key, const std::array<std::string_view, N>& members) {
  // The exact pass runs over the whole list before case is ignored, so an exact match wins
  // wherever it stands. "http" is found here at index 5 of the top-level keys; "HTTP" falls
  // through to the second pass and gets the same 5.
  for (size_t i = 0; i < N; ++i) {
    if (members[i] == key) return static_cast<int>(i);
  }
  for (size_t i = 0; i < N; ++i) {
    if (equalFoldAscii(members[i], key)) return static_cast<int>(i);
  }
  return -1;
}

using Entry = std::pair<const toml::key*, const toml::node*>;

// The reader keeps tables sorted by key; members are read in file order so
// that of two spellings of one key the later one wins.
std::vector<Entry> inFileOrder(const toml::table& t) {
  // The entries point into the table, so they are valid only while the parsed document is alive
  // and unchanged.
  std::vector<Entry> entries;
  entries.reserve(t.size());
  for (auto&& [k, n] : t)
    entries.emplace_back(&k, &n);
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return posOf(a.first->source()) < posOf(b.first->source());
  });
  return entries;
}

// An array made by [[header]] entries, as opposed to an inline array.
bool isHeaderArray(const toml::node& n) {
  // An empty array has no first element to ask, so it must be ruled out before front() is used. It
  // then counts as an ordinary value.
  const toml::array* a = n.as_array();
  if (a == nullptr || a->empty() || !a->is_array_of_tables()) return false;
  return !a->front().as_table()->is_inline();
}

// A table that a [header] made, as opposed to dotted keys or an inline table.
bool isHeaderTable(const toml::key& k, const toml::table& t) {
  // A header table starts at its opening bracket and its key just after it, so the positions
  // differ: for [http] they are columns 1 and 2. A table made by dotted keys starts where its key
  // does.
  return !t.is_inline() && posOf(t.source()) != posOf(k.source());
}

// Good for one run: the failure and the unknown positions gather in members that are not reset. It
// borrows the text, which must outlive it.
class Decoder {
 public:
  explicit Decoder(std::string_view text) : text_(text) {}

  Result<Config> run() {
    // The shape check comes before the parser so that text it refuses never reaches toml::parse.
    if (Status st = checkTomlShape(text_); !st) return fail(st.error().wrap("reading config"));
    toml::parse_result parsed = toml::parse(text_);
    if (!parsed) {
      const toml::parse_error& e = parsed.error();
      return fail(Error::plain("toml: line " + std::to_string(e.source().begin.line) + ", column " +
                               std::to_string(e.source().begin.column) + ": " +
                               std::string(e.description()))
                      .wrap("reading config"));
    }
    const toml::table& root = parsed.table();
    Config cfg;
    config(root, cfg);
    // Tested before the unknown keys, so a file with both problems reports the wrong value alone.
    // The record may be half filled by then, but it is dropped with the error.
    if (failure_) return fail(Error::plain(failure_->second).wrap("reading config"));
    if (!unknownLeaves_.empty() || !unknownHeaders_.empty()) {
      return fail(Error::plain("unknown keys in config: " + unknownReport(root)));
    }
    // Defaults come last so that they see the complete file.
    SetDefaults(cfg);
    return cfg;
  }

 private:
  // Reading stops being useful at the first failure; the one earliest in the
  // file is the one reported.
  void failAt(const toml::node& n, std::string text) {
    Pos p = posOf(n.source());
    if (!failure_ || p < failure_->first) failure_.emplace(p, "toml: " + std::move(text));
  }

  void wrongType(const toml::node& n, const std::string& path, std::string_view want) {
    failAt(n, "line " + std::to_string(n.source().begin.line) + ": " + path + " must be " +
                  std::string(want) + ", not " + std::string(kindOf(n)));
  }

  // Returns null after recording the failure, so callers just skip the section.
  const toml::table* tableAt(const toml::node& n, const std::string& path) {
    const toml::table* t = n.as_table();
    if (t == nullptr) wrongType(n, path, "a table");
    return t;
  }

  // These overloads share one contract: a wrong type is recorded by wrongType and out keeps its
  // value, so the walk can go on to the next key.
  void read(const toml::node& n, const std::string& path, std::string& out) {
    if (auto v = n.as_string()) {
      out = v->get();
    } else {
      wrongType(n, path, "a string");
    }
  }

  void read(const toml::node& n, const std::string& path, int64_t& out) {
    if (auto v = n.as_integer()) {
      out = v->get();
    } else {
      wrongType(n, path, "an integer");
    }
  }

  void read(const toml::node& n, const std::string& path, bool& out) {
    if (auto v = n.as_boolean()) {
      out = v->get();
    } else {
      wrongType(n, path, "a boolean");
    }
  }

  // A size as text in its notation, or an integer count of bytes.
  void read(const toml::node& n, const std::string& path, Size& out) {
    // A float matches neither branch and is refused like any other wrong type.
    if (auto v = n.as_integer()) {
      out = Size{v->get()};
    } else if (auto s = n.as_string()) {
      if (auto size = ParseSize(s->get())) {
        out = *size;
      } else {
        // The parser's own message is used here, without the path or line that wrongType would
        // add.
        failAt(n, size.error().text());
      }
    } else {
      wrongType(n, path, "a size such as \"256mb\"");
    }
  }

  // A duration as text in its notation, or an integer count of nanoseconds.
  void read(const toml::node& n, const std::string& path, Duration& out) {
    if (auto v = n.as_integer()) {
      out = Duration{v->get()};
    } else if (auto s = n.as_string()) {
      if (auto d = ParseDuration(s->get())) {
        out = *d;
      } else {
        failAt(n, d.error().text());
      }
    } else {
      wrongType(n, path, "a duration such as \"30s\"");
    }
  }

  void read(const toml::node& n, const std::string& path, std::vector<std::string>& out) {
    const toml::array* a = n.as_array();
    if (a == nullptr) return wrongType(n, path, "an array of strings");
    // A second spelling of the key replaces the earlier list instead of adding to it.
    out.clear();
    for (const toml::node& item : *a) {
      if (auto v = item.as_string()) {
        out.push_back(v->get());
      } else {
        // A bad entry does not end the loop, and the failure is placed at the entry, not at the
        // array.
        wrongType(item, path + " entry", "a string");
      }
    }
  }

  // Maps take any key; only their values are checked.
  void read(const toml::node& n, const std::string& path, StringMap& out) {
    const toml::table* t = tableAt(n, path);
    if (t == nullptr) return;
    for (auto&& [k, v] : *t) {
      if (auto s = v.as_string()) {
        // The map is not cleared first, so tables under two spellings, [env] and [Env], merge, and
        // the later one wins for a key that both have.
        out[std::string(k.str())] = s->get();
      } else {
        wrongType(v, path + "." + std::string(k.str()), "a string");
      }
    }
  }

  // The case numbers here and in the section methods below are indexes into kKeys. A new member
  // needs an array entry, a larger array size and a case; inserting a name in the middle shifts
  // the cases after it.
  void config(const toml::table& t, Config& c) {
    static constexpr std::array<std::string_view, 11> kKeys{"app",    "org",  "build",  "command",
                                                            "env",    "http", "mounts", "scale",
                                                            "deploy", "stop", "compat"};
    for (auto [k, n] : inFileOrder(t)) {
      switch (memberIndex(k->str(), kKeys)) {
        case 0:
          read(*n, "app", c.app);
          break;
        case 1:
          read(*n, "org", c.org);
          break;
        case 2:
          // The type is checked before emplace, so a build that is not a table leaves the optional
          // unset. An empty [build] does set it. If another spelling came earlier, its record is
          // reused and the two merge.
          if (const toml::table* bt = tableAt(*n, "build"))
            build(*bt, c.build ? *c.build : c.build.emplace());
          break;
        case 3:
          read(*n, "command", c.command);
          break;
        case 4:
          read(*n, "env", c.env);
          break;
        case 5:
          if (const toml::table* ht = tableAt(*n, "http"))
            http(*ht, c.http ? *c.http : c.http.emplace());
          break;
        case 6:
          mounts(*n, c.mounts);
          break;
        case 7:
          if (const toml::table* st = tableAt(*n, "scale")) scale(*st, c.scale);
          break;
        case 8:
          if (const toml::table* dt = tableAt(*n, "deploy")) deploy(*dt, c.deploy);
          break;
        case 9:
          if (const toml::table* st = tableAt(*n, "stop")) stop(*st, c.stop);
          break;
        case 10:
          if (const toml::table* ct = tableAt(*n, "compat")) compat(*ct, c.compat);
          break;
        default:
          unknown(*k, *n);
      }
    }
  }

  void build(const toml::table& t, Build& b) {
    static constexpr std::array<std::string_view, 3> kKeys{"dockerfile", "context", "args"};
    for (auto [k, n] : inFileOrder(t)) {
      switch (memberIndex(k->str(), kKeys)) {
        case 0:
          read(*n, "build.dockerfile", b.dockerfile);
          break;
        case 1:
          read(*n, "build.context", b.context);
          break;
        case 2:
          read(*n, "build.args", b.args);
          break;
        default:
          unknown(*k, *n);
      }
    }
  }

  void http(const toml::table& t, HTTP& h) {
    static constexpr std::array<std::string_view, 4> kKeys{"port", "force_https", "domains",
                                                           "check"};
    for (auto [k, n] : inFileOrder(t)) {
      switch (memberIndex(k->str(), kKeys)) {
        case 0:
          read(*n, "http.port", h.port);
          break;
        case 1:
          read(*n, "http.force_https", h.forceHttps);
          break;
        case 2:
          read(*n, "http.domains", h.domains);
          break;
        case 3:
          // Follows the same rule as build and http above: an existing record is filled further,
          // not replaced.
          if (const toml::table* ct = tableAt(*n, "http.check"))
            check(*ct, h.check ? *h.check : h.check.emplace());
          break;
        default:
          unknown(*k, *n);
      }
    }
  }

  void check(const toml::table& t, Check& c) {
    static constexpr std::array<std::string_view, 4> kKeys{"path", "interval", "timeout",
                                                           "grace_period"};
    for (auto [k, n] : inFileOrder(t)) {
      switch (memberIndex(k->str(), kKeys)) {
        case 0:
          read(*n, "http.check.path", c.path);
          break;
        case 1:
          read(*n, "http.check.interval", c.interval);
          break;
        case 2:
          read(*n, "http.check.timeout", c.timeout);
          break;
        case 3:
          read(*n, "http.check.grace_period", c.gracePeriod);
          break;
        default:
          unknown(*k, *n);
      }
    }
  }

  // Inline arrays and [[mounts]] entries both arrive as arrays, so one loop serves both. The paths
  // in messages carry no index; the line number tells the entries apart.
  void mounts(const toml::node& n, std::vector<Mount>& out) {
    const toml::array* a = n.as_array();
    if (a == nullptr) return wrongType(n, "mounts", "an array of tables");
    out.clear();
    for (const toml::node& item : *a) {
      const toml::table* t = item.as_table();
      if (t == nullptr) {
        wrongType(item, "mounts entry", "a table");
        continue;
      }
      // The reference from emplace_back holds for the call because mount never touches the vector.
      mount(*t, out.emplace_back());
    }
  }

  void mount(const toml::table& t, Mount& m) {
    static constexpr std::array<std::string_view, 3> kKeys{"source", "destination", "initial_size"};
    for (auto [k, n] : inFileOrder(t)) {
      switch (memberIndex(k->str(), kKeys)) {
        case 0:
          read(*n, "mounts.source", m.source);
          break;
        case 1:
          read(*n, "mounts.destination", m.destination);
          break;
        case 2:
          read(*n, "mounts.initial_size", m.initialSize);
          break;
        default:
          unknown(*k, *n);
      }
    }
  }

  void scale(const toml::table& t, Scale& s) {
    static constexpr std::array<std::string_view, 2> kKeys{"count", "memory"};
    for (auto [k, n] : inFileOrder(t)) {
      switch (memberIndex(k->str(), kKeys)) {
        case 0:
          read(*n, "scale.count", s.count);
          break;
        case 1:
          read(*n, "scale.memory", s.memory);
          break;
        default:
          unknown(*k, *n);
      }
    }
  }

  void deploy(const toml::table& t, Deploy& d) {
    static constexpr std::array<std::string_view, 2> kKeys{"strategy", "wait_timeout"};
    for (auto [k, n] : inFileOrder(t)) {
      switch (memberIndex(k->str(), kKeys)) {
        case 0:
          read(*n, "deploy.strategy", d.strategy);
          break;
        case 1:
          read(*n, "deploy.wait_timeout", d.waitTimeout);
          break;
        default:
          unknown(*k, *n);
      }
    }
  }

  void stop(const toml::table& t, Stop& s) {
    static constexpr std::array<std::string_view, 2> kKeys{"signal", "timeout"};
    for (auto [k, n] : inFileOrder(t)) {
      switch (memberIndex(k->str(), kKeys)) {
        case 0:
          read(*n, "stop.signal", s.signal);
          break;
        case 1:
          read(*n, "stop.timeout", s.timeout);
          break;
        default:
          unknown(*k, *n);
      }
    }
  }

  void compat(const toml::table& t, Compat& c) {
    static constexpr std::array<std::string_view, 1> kKeys{"fly"};
    for (auto [k, n] : inFileOrder(t)) {
      // With a single key an if does the work of the switches above.
      if (memberIndex(k->str(), kKeys) == 0) {
        read(*n, "compat.fly", c.fly);
      } else {
        unknown(*k, *n);
      }
    }
  }

  // A key that matches no member. Everything below it is unknown too: the
  // headers there are reported as missing tables, and the key-value lines
  // there as unknown fields unless they sit under such a header.
  void unknown(const toml::key& k, const toml::node& n) {
    // An inline table fails this test and ends up as one leaf at its key, so its members are not
    // listed one by one.
    if (const toml::table* t = n.as_table(); t && !t->is_inline()) {
      if (isHeaderTable(k, *t)) unknownHeaders_.push_back(posOf(t->source()));
      // Tables from dotted keys add no header of their own but are still searched: an unknown a.b
      // = 1 is recorded at b.
      for (auto&& [kk, nn] : *t)
        unknown(kk, nn);
    } else if (isHeaderArray(n)) {
      for (const toml::node& item : *n.as_array()) {
        unknownHeaders_.push_back(posOf(item.source()));
        for (auto&& [kk, nn] : *item.as_table())
          unknown(kk, nn);
      }
    } else {
      unknownLeaves_.push_back(posOf(k.source()));
    }
  }

  // Every table header of the file, known or not.
  static void collectHeaders(const toml::table& t, std::vector<Pos>& out) {
    for (auto&& [k, n] : t) {
      if (const toml::table* sub = n.as_table(); sub && !sub->is_inline()) {
        if (isHeaderTable(k, *sub)) out.push_back(posOf(sub->source()));
        collectHeaders(*sub, out);
      } else if (isHeaderArray(n)) {
        for (const toml::node& item : *n.as_array()) {
          out.push_back(posOf(item.source()));
          collectHeaders(*item.as_table(), out);
        }
      }
    }
  }

  // Merges the unknown headers and leaves into one list in file order and drops the leaves that an
  // unknown header already covers. It sorts unknownHeaders_ in place.
  std::string unknownReport(const toml::table& root) {
    std::vector<Pos> headers;
    collectHeaders(root, headers);
    std::sort(headers.begin(), headers.end());
    std::sort(unknownHeaders_.begin(), unknownHeaders_.end());
    // Nested tables can share a position, as when [a.b] creates both a and b, and each would be
    // reported. The sort before it puts equal positions side by side, which unique relies on, and
    // binary_search below needs it too.
    unknownHeaders_.erase(std::unique(unknownHeaders_.begin(), unknownHeaders_.end()),
                          unknownHeaders_.end());

    struct Found {
      Pos pos;
      bool table;
    };
    std::vector<Found> found;
    for (Pos p : unknownHeaders_)
      found.push_back({p, true});
    for (Pos p : unknownLeaves_) {
      // A key-value line belongs to the last header above it.
      auto after = std::upper_bound(headers.begin(), headers.end(), p);
      bool underUnknownHeader =
          after != headers.begin() &&
          std::binary_search(unknownHeaders_.begin(), unknownHeaders_.end(), *(after - 1));
      if (!underUnknownHeader) found.push_back({p, false});
    }
    // Headers and leaves were added as two separate runs, so the list has to be sorted again.
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.pos < b.pos; });

    const std::vector<std::string_view> lines = splitLines(text_);
    std::vector<UnknownKey> keys;
    keys.reserve(found.size());
    for (const Found& f : found) {
      keys.push_back({f.pos.line, byteOffset(lines, f.pos), f.table});
    }
    return unknownKeyReport(text_, keys);
  }

  // The byte offset in its line of a column counted in code points.
  static size_t byteOffset(const std::vector<std::string_view>& lines, Pos p) {
    // Lines count from 1, so 0 would underflow the index below. A position outside the text gives
    // offset 0.
    if (p.line == 0 || p.line > lines.size()) return 0;
    std::string_view line = lines[p.line - 1];
    size_t i = 0;
    // Walks one code point per column. In the line "é = 1" the sign = is in column 3, but é takes
    // two bytes, so the offset is 2 + 1 = 3. A column past the end stops at the end of the line.
    for (uint32_t col = 1; col < p.column && i < line.size(); ++col) {
      size_t len = 1;
      decodeRune(line, i, len);
      i += len;
    }
    return i;
  }

  std::string_view text_;
  // The position is kept beside the message so that failAt can compare later failures with it.
  std::optional<std::pair<Pos, std::string>> failure_;
  std::vector<Pos> unknownHeaders_;
  std::vector<Pos> unknownLeaves_;
};

}  // namespace

Result<Config> Decode(std::string_view text) {
  // Taken off before the shape check, which would refuse it, and the report,
  // whose columns on the first line would be off by it.
  return Decoder(withoutByteOrderMark(text)).run();
}

}  // namespace quarn::appconfig
