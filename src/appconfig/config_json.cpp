/*
 * Converts the configuration records to and from JSON, with one field table per record as the
 * single place where JSON names are tied to members. The encodeJSON, decodeJSON and decodeDirect
 * overloads pass a record to the generic helpers in json/fields.h, which do the work by member.
 * Sizes and durations are not plain JSON types, so this code supplies writeValue, readValue and
 * readDirect for them, all going through text. There are two ways in: decodeJSON works on a parsed
 * nlohmann value and explains a failure, while decodeDirect reads from a scanner and reports only
 * success or not.
 */
#include "appconfig/config_json.h"

#include "json/fields.h"

namespace quarn::appconfig {

using json::field;
using json::Omit;

// The order of the entries is the order of the members in the output, so moving a line changes the
// JSON text. The type_identity parameter carries no data; it serves to choose the overload.
constexpr auto jsonFields(std::type_identity<Build>) {
  return std::tuple{field("dockerfile", &Build::dockerfile, Omit::Empty),
                    field("context", &Build::context, Omit::Empty),
                    field("args", &Build::args, Omit::Empty)};
}

constexpr auto jsonFields(std::type_identity<Check>) {
  return std::tuple{field("path", &Check::path), field("interval", &Check::interval),
                    field("timeout", &Check::timeout), field("grace_period", &Check::gracePeriod)};
}

// port and force_https have no Omit flag, so 0 and false are written out. An empty domains list is
// left out, and check depends on whether the optional is set, not on what it holds.
constexpr auto jsonFields(std::type_identity<HTTP>) {
  return std::tuple{field("port", &HTTP::port), field("force_https", &HTTP::forceHttps),
                    field("domains", &HTTP::domains, Omit::Empty),
                    field("check", &HTTP::check, Omit::Absent)};
}

constexpr auto jsonFields(std::type_identity<Mount>) {
  return std::tuple{field("source", &Mount::source), field("destination", &Mount::destination),
                    field("initial_size", &Mount::initialSize)};
}

constexpr auto jsonFields(std::type_identity<Scale>) {
  return std::tuple{field("count", &Scale::count), field("memory", &Scale::memory)};
}

constexpr auto jsonFields(std::type_identity<Deploy>) {
  return std::tuple{field("strategy", &Deploy::strategy),
                    field("wait_timeout", &Deploy::waitTimeout)};
}

constexpr auto jsonFields(std::type_identity<Stop>) {
  return std::tuple{field("signal", &Stop::signal), field("timeout", &Stop::timeout)};
}

constexpr auto jsonFields(std::type_identity<Compat>) {
  return std::tuple{field("fly", &Compat::fly)};
}

// A build or http that is set but has only empty members still appears, because Omit::Absent looks
// at presence. The last four sections are not optional and are written for every Config.
constexpr auto jsonFields(std::type_identity<Config>) {
  return std::tuple{field("app", &Config::app),
                    field("org", &Config::org, Omit::Empty),
                    field("build", &Config::build, Omit::Absent),
                    field("command", &Config::command, Omit::Empty),
                    field("env", &Config::env, Omit::Empty),
                    field("http", &Config::http, Omit::Absent),
                    field("mounts", &Config::mounts, Omit::Empty),
                    field("scale", &Config::scale),
                    field("deploy", &Config::deploy),
                    field("stop", &Config::stop),
                    field("compat", &Config::compat)};
}

void writeValue(json::Writer& w, Size s) {
  w.string(s.str());
}
void writeValue(json::Writer& w, Duration d) {
  w.string(d.str());
}

// Takes text only, unlike the TOML reader, which also accepts an integer count of bytes. On
// failure out keeps its old value; a parse error is wrapped with the member's name, as in: json:
// field "memory".
Status readValue(const nlohmann::json& v, std::string_view key, Size& out) {
  if (!v.is_string()) return fail(json::typeError(v, key, "size"));
  // The type test has to come first, since get_ref throws when the value is not a string. The
  // reference spares a copy of the text.
  auto size = ParseSize(v.get_ref<const std::string&>());
  if (!size) return fail(size.error().wrap("json: field \"" + std::string(key) + "\""));
  out = *size;
  return {};
}

// Works as for Size: a JSON number is refused, and out changes only once the text has parsed.
Status readValue(const nlohmann::json& v, std::string_view key, Duration& out) {
  if (!v.is_string()) return fail(json::typeError(v, key, "duration"));
  auto d = ParseDuration(v.get_ref<const std::string&>());
  if (!d) return fail(d.error().wrap("json: field \"" + std::string(key) + "\""));
  out = *d;
  return {};
}

// The counterpart of readValue for the one-pass reader. It gives no reason for a failure, and by
// the time ParseSize refuses the text the scanner has already read past the string, so a false
// result does not mean that the input was left where it was.
bool readDirect(json::Scanner& in, Size& out) {
  std::string text;
  if (!in.readString(text)) return false;
  auto size = ParseSize(text);
  if (!size) return false;
  out = *size;
  return true;
}

bool readDirect(json::Scanner& in, Duration& out) {
  std::string text;
  if (!in.readString(text)) return false;
  auto d = ParseDuration(text);
  if (!d) return false;
  out = *d;
  return true;
}

// The field tables are defined in this source file alone, so other code reaches them through these
// overloads. A new record needs a table here and an overload in each of the three groups, declared
// in config_json.h.
void encodeJSON(json::Writer& w, const Config& cfg) {
  json::encodeFields(w, cfg);
}
void encodeJSON(json::Writer& w, const Build& b) {
  json::encodeFields(w, b);
}
void encodeJSON(json::Writer& w, const HTTP& h) {
  json::encodeFields(w, h);
}
void encodeJSON(json::Writer& w, const Check& c) {
  json::encodeFields(w, c);
}
void encodeJSON(json::Writer& w, const Mount& m) {
  json::encodeFields(w, m);
}
void encodeJSON(json::Writer& w, const Scale& s) {
  json::encodeFields(w, s);
}
void encodeJSON(json::Writer& w, const Deploy& d) {
  json::encodeFields(w, d);
}
void encodeJSON(json::Writer& w, const Stop& s) {
  json::encodeFields(w, s);
}
void encodeJSON(json::Writer& w, const Compat& c) {
  json::encodeFields(w, c);
}

// The Status of decodeFields is passed on unchanged, so wrapped errors from readValue keep their
// text.
Status decodeJSON(const nlohmann::json& obj, Config& cfg) {
  return json::decodeFields(obj, cfg);
}
Status decodeJSON(const nlohmann::json& obj, Build& b) {
  return json::decodeFields(obj, b);
}
Status decodeJSON(const nlohmann::json& obj, HTTP& h) {
  return json::decodeFields(obj, h);
}
Status decodeJSON(const nlohmann::json& obj, Check& c) {
  return json::decodeFields(obj, c);
}
Status decodeJSON(const nlohmann::json& obj, Mount& m) {
  return json::decodeFields(obj, m);
}
Status decodeJSON(const nlohmann::json& obj, Scale& s) {
  return json::decodeFields(obj, s);
}
Status decodeJSON(const nlohmann::json& obj, Deploy& d) {
  return json::decodeFields(obj, d);
}
Status decodeJSON(const nlohmann::json& obj, Stop& s) {
  return json::decodeFields(obj, s);
}
Status decodeJSON(const nlohmann::json& obj, Compat& c) {
  return json::decodeFields(obj, c);
}

bool decodeDirect(json::Scanner& in, Config& cfg) {
  return json::decodeFieldsDirect(in, cfg);
}
bool decodeDirect(json::Scanner& in, Build& b) {
  return json::decodeFieldsDirect(in, b);
}
bool decodeDirect(json::Scanner& in, HTTP& h) {
  return json::decodeFieldsDirect(in, h);
}
bool decodeDirect(json::Scanner& in, Check& c) {
  return json::decodeFieldsDirect(in, c);
}
bool decodeDirect(json::Scanner& in, Mount& m) {
  return json::decodeFieldsDirect(in, m);
}
bool decodeDirect(json::Scanner& in, Scale& s) {
  return json::decodeFieldsDirect(in, s);
}
bool decodeDirect(json::Scanner& in, Deploy& d) {
  return json::decodeFieldsDirect(in, d);
}
bool decodeDirect(json::Scanner& in, Stop& s) {
  return json::decodeFieldsDirect(in, s);
}
bool decodeDirect(json::Scanner& in, Compat& c) {
  return json::decodeFieldsDirect(in, c);
}

}  // namespace quarn::appconfig
