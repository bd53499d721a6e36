/*
 * Builds the quarn.toml text from top to bottom in one buffer. Marshal chooses the keys, the
 * sections and their order, TomlWriter lays out the lines, and tomlString and isBareKey decide on
 * quoting. The order matters: in TOML a key belongs to the last header above it, so app, org and
 * command must be written before the first section.
 */
#include "appconfig/marshal.h"

#include <string_view>

#include "base/text.h"

namespace quarn::appconfig {

namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

// Tells whether the single-quoted form is impossible. That form has no escapes, so a single quote,
// a control character or invalid UTF-8 rules it out, while backslashes and double quotes can stand
// in it unchanged.
bool needsBasicString(std::string_view s) {
  if (!validUtf8(s)) return true;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '\'') return true;
  }
  return false;
}

void appendEscape(std::string& out, unsigned value) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4)
    out += kUpperHex[(value >> shift) & 0xF];
}

std::string tomlString(std::string_view s) {
  if (!needsBasicString(s)) return "'" + std::string(s) + "'";
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    size_t len = 1;
    char32_t cp = decodeRune(s, i, len);
    if (cp == static_cast<char32_t>(-1)) {
      appendEscape(out, static_cast<unsigned char>(s[i]));
      i += 1;
      continue;
    }
    switch (cp) {
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (cp < 0x20 || cp == 0x7F) {
          appendEscape(out, static_cast<unsigned>(cp));
        } else {
          out.append(s.substr(i, len));
        }
    }
    i += len;
  }
  return out + "\"";
}

// Other keys must be quoted: an unquoted a.b would mean key b in a table a, and an empty key
// cannot be written bare at all.
bool isBareKey(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

class TomlWriter {
 public:
  void header(std::string_view name) {
    // A blank line separates sections, but none is put at the start of the text or between two
    // headers in a row, as when [build] has only args.
    if (!out_.empty() && !afterHeader_) out_ += '\n';
    out_ += name;
    out_ += '\n';
    afterHeader_ = true;
  }

  // The value is copied as it is and must already be valid TOML; only the key is quoted here.
  void raw(std::string_view key, std::string_view value) {
    out_ += isBareKey(key) ? std::string(key) : tomlString(key);
    out_ += " = ";
    out_ += value;
    out_ += '\n';
    afterHeader_ = false;
  }

  void string(std::string_view key, std::string_view value) { raw(key, tomlString(value)); }
  void integer(std::string_view key, int64_t value) { raw(key, std::to_string(value)); }
  void boolean(std::string_view key, bool value) { raw(key, value ? "true" : "false"); }
  void size(std::string_view key, Size value) { string(key, value.str()); }
  void duration(std::string_view key, Duration value) { string(key, value.str()); }

  void strings(std::string_view key, const std::vector<std::string>& values) {
    std::string list = "[";
    for (size_t i = 0; i < values.size(); ++i) {
      if (i > 0) list += ", ";
      list += tomlString(values[i]);
    }
    raw(key, list + "]");
  }

  // std::map keeps its keys in ascending byte order already.
  void map(std::string_view name, const StringMap& entries) {
    header(name);
    for (const auto& [k, v] : entries)
      string(k, v);
  }

  // Moves the buffer out, so it is the last call on a writer.
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
  bool afterHeader_ = false;
};

}  // namespace

std::string Marshal(const Config& cfg) {
  TomlWriter w;
  w.string("app", cfg.app);
  if (!cfg.org.empty()) w.string("org", cfg.org);
  if (!cfg.command.empty()) w.strings("command", cfg.command);

  // A build that is present but empty still gets its header.
  if (cfg.build) {
    const Build& b = *cfg.build;
    w.header("[build]");
    if (!b.dockerfile.empty()) w.string("dockerfile", b.dockerfile);
    if (!b.context.empty()) w.string("context", b.context);
    // Comes last in the section, because a build key written after this header would land among
    // the args.
    if (!b.args.empty()) w.map("[build.args]", b.args);
  }
  if (!cfg.env.empty()) w.map("[env]", cfg.env);
  if (cfg.http) {
    const HTTP& h = *cfg.http;
    w.header("[http]");
    w.integer("port", h.port);
    w.boolean("force_https", h.forceHttps);
    if (!h.domains.empty()) w.strings("domains", h.domains);
    if (h.check) {
      const Check& c = *h.check;
      // The same holds here: the keys of [http] have to be finished before this header.
      w.header("[http.check]");
      w.string("path", c.path);
      w.duration("interval", c.interval);
      w.duration("timeout", c.timeout);
      w.duration("grace_period", c.gracePeriod);
    }
  }
  for (const Mount& m : cfg.mounts) {
    // Double brackets append one element per mount, so the order of the mounts is kept.
    w.header("[[mounts]]");
    w.string("source", m.source);
    w.string("destination", m.destination);
    w.size("initial_size", m.initialSize);
  }
  // The sections from here on are written for each config, whatever their values.
  w.header("[scale]");
  w.integer("count", cfg.scale.count);
  w.size("memory", cfg.scale.memory);
  w.header("[deploy]");
  w.string("strategy", cfg.deploy.strategy);
  w.duration("wait_timeout", cfg.deploy.waitTimeout);
  w.header("[stop]");
  w.string("signal", cfg.stop.signal);
  w.duration("timeout", cfg.stop.timeout);
  w.header("[compat]");
  w.boolean("fly", cfg.compat.fly);
  return w.take();
}

}  // namespace quarn::appconfig
