/*
 * Finds, reads and writes a small TOML file holding an API URL and a token, and turns the two
 * values into an API client. newClient runs the whole path: loadSettings lays the environment over
 * what readSettingsFile returns, and clientFor refuses an empty value before it builds the client.
 * saveSettings goes the other way and replaces the file with the text of encodeSettings, so other
 * keys in it are not kept. Reading and writing both get the path from settingsPath. The client's
 * billing hook leads back to warnBilling and uses the caller's Env, so that Env must outlive the
 * client.
 */
#include "cli/settings.h"

#include <fmt/format.h>
#include <toml++/toml.h>

#include "appconfig/toml_guard.h"
#include "base/host_path.h"
#include "base/text.h"
#include "cli/cli.h"
#include "cli/output.h"
#include "sys/files.h"

namespace quarn::cli {

namespace {

// Folder and file are open to their owner alone, because the token is stored as plain text.
constexpr int kFolderMode = 0700;
constexpr int kFileMode = 0600;

std::string_view typeName(toml::node_type type) {
  switch (type) {
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "an array";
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
    default:
      return "a string";
  }
}

// A single-quoted literal cannot hold these, so the value needs escapes.
bool needsBasicString(std::string_view s) {
  if (!validUtf8(s)) return true;
  for (char c : s) {
    // Where char is signed, a byte of a multi-byte character is negative and would pass for a
    // control character without this cast.
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || c == '\'') return true;
  }
  return false;
}

// Quotes s by its content: a backslash alone keeps the single-quoted form, where TOML reads it
// literally, while an apostrophe or a control character moves the whole value to double quotes
// with escapes.
void appendValue(std::string& out, std::string_view s) {
  if (!needsBasicString(s)) {
    out += '\'';
    out += s;
    out += '\'';
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '"';
  for (size_t i = 0; i < s.size();) {
    size_t len = 1;
    char32_t cp = decodeRune(s, i, len);
    if (cp == static_cast<char32_t>(-1)) {
      appendUtf8(out, 0xFFFD);  // TOML has no way to write a stray byte
    } else if (cp == '"') {
      out += "\\\"";
    } else if (cp == '\\') {
      out += "\\\\";
    } else if (cp == '\b') {
      out += "\\b";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\f') {
      out += "\\f";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp < 0x20 || cp == 0x7F) {
      out += "\\u00";
      out += kHex[cp >> 4];
      out += kHex[cp & 0xF];
    } else {
      out.append(s.substr(i, len));
    }
    i += len;
  }
  out += '"';
}

}  // namespace

Result<std::map<std::string, std::string>> readTopLevelTexts(
    std::string_view document, std::initializer_list<std::string_view> keys) {
  document = withoutByteOrderMark(document);
  // Some shapes of keys would exhaust the reader's stack.
  if (Status st = appconfig::checkTomlShape(document); !st) return fail(st.error());
  toml::parse_result parsed = toml::parse(document);
  if (!parsed) {
    const toml::parse_error& err = parsed.error();
    return fail(Error::plain("toml: line " + std::to_string(err.source().begin.line) + ", column " +
                             std::to_string(err.source().begin.column) + ": " +
                             std::string(err.description())));
  }
  std::map<std::string, std::string> values;
  const toml::table& table = parsed.table();
  for (std::string_view key : keys) {
    const toml::node* node = table.get(key);
    // A missing key gets no entry, so the caller can tell it from a key set to an empty text.
    if (node == nullptr) continue;
    const auto* text = node->as_string();
    if (text == nullptr) {
      return fail(Error::plain("toml: line " + std::to_string(node->source().begin.line) + ": " +
                               std::string(key) + " must be a string, not " +
                               std::string(typeName(node->type()))));
    }
    values.emplace(key, text->get());
  }
  return values;
}

Result<std::string> settingsPath(const Env& env) {
  // An explicit path wins before the user's configuration directory is looked up, so it works even
  // where that lookup would fail.
  if (!env.SettingsPath.empty()) return env.SettingsPath;
  Result<std::string> dir = sys::userConfigDir(env.Getenv);
  if (!dir) {
    return fail(dir.error().rephrase("finding the settings directory: " + dir.error().text() +
                                     ". Set QUARN_API_URL and QUARN_TOKEN instead"));
  }
  return resolveHostPath(resolveHostPath(*dir, "quarn"), "config.toml");
}

Result<Settings> readSettingsFile(const Env& env) {
  Result<std::string> path = settingsPath(env);
  if (!path) return fail(path.error());
  Result<std::string> content = sys::readFile(*path);
  if (!content) {
    // Only a missing file counts as empty settings. Any other read failure is reported, so an
    // unreadable file is not mistaken for a user who never logged in.
    if (content.error().isNotFound()) return Settings{};
    return fail(content.error().wrap("reading settings"));
  }
  auto values = readTopLevelTexts(*content, {"api_url", "token"});
  if (!values) {
    return fail(Error::plain("reading settings " + *path + ": " + values.error().text() +
                             ". Fix the file or run 'quarn auth login' again"));
  }
  Settings settings;
  if (auto it = values->find("api_url"); it != values->end()) settings.apiUrl = it->second;
  if (auto it = values->find("token"); it != values->end()) settings.token = it->second;
  return settings;
}

Result<Settings> loadSettings(const Env& env) {
  std::string envUrl = env.Getenv("QUARN_API_URL");
  std::string envToken = env.Getenv("QUARN_TOKEN");
  Result<Settings> file = readSettingsFile(env);
  if (!file) {
    // A broken or unreadable file matters only if something is needed from it. With both variables
    // set the command goes on without it; with just one set, the file's error is returned.
    if (envUrl.empty() || envToken.empty()) return fail(file.error());
    return Settings{envUrl, envToken};
  }
  // Each value is replaced on its own, so a URL from the environment can be combined with the
  // file's token. A variable set to an empty text counts as unset.
  if (!envUrl.empty()) file->apiUrl = envUrl;
  if (!envToken.empty()) file->token = envToken;
  return *file;
}

std::string encodeSettings(const Settings& settings) {
  std::string out = "api_url = ";
  appendValue(out, settings.apiUrl);
  out += "\ntoken = ";
  appendValue(out, settings.token);
  out += '\n';
  return out;
}

Status saveSettings(const Env& env, std::string_view apiUrl, std::string_view token) {
  Result<std::string> path = settingsPath(env);
  if (!path) return fail(path.error());
  const std::string folder = hostDirName(*path);
  // "." means the path names no folder of its own, so there is nothing to create.
  if (folder != ".") {
    if (Status st = sys::makeDirs(folder, kFolderMode); !st) {
      return fail(st.error().wrap("creating the settings directory"));
    }
  }
  std::string content = encodeSettings(Settings{std::string(apiUrl), std::string(token)});
  if (Status st = sys::writeFileAtomic(*path, content, kFileMode); !st) {
    return fail(st.error().wrap("writing settings"));
  }
  // Runs after the new content is in place, so a failure here is reported although the settings
  // were already written.
  if (Status st = sys::setMode(*path, kFileMode); !st) {
    return fail(st.error().wrap("setting permissions on " + *path));
  }
  return {};
}

Result<client::Client> clientFor(const Env& env, std::string_view apiUrl, std::string_view token) {
  if (apiUrl.empty()) {
    return fail(
        Error::plain("no API URL is set. Run 'quarn auth login --api <url>' or set QUARN_API_URL"));
  }
  if (token.empty()) {
    return fail(
        Error::plain("no token is set. Run 'quarn auth login --api <url>' or set QUARN_TOKEN"));
  }
  // The hook keeps a reference to env, not a copy, and runs when an answer carries billing state.
  std::vector<client::Option> options = {
      client::WithVersion(std::string(programVersion())),
      client::WithBillingNotice([&env](const std::string& state, const std::string& org) {
        warnBilling(env, state, org);
      }),
  };
  if (env.HTTPClient) options.push_back(client::WithHTTPClient(env.HTTPClient));
  return client::New(std::string(trimSpace(apiUrl)), std::string(token), std::move(options));
}

Result<client::Client> newClient(const Env& env) {
  Result<Settings> settings = loadSettings(env);
  if (!settings) return fail(settings.error());
  return clientFor(env, settings->apiUrl, settings->token);
}

void warnBilling(const Env& env, std::string_view state, std::string_view org) {
  // The flag is made on first use and held through a shared pointer, so copies of Env taken after
  // that share it and the warning stays single.
  if (!env.billingWarning) env.billingWarning = std::make_shared<std::once_flag>();
  std::call_once(*env.billingWarning, [&] {
    // clang-format off
    std::string line = state == "suspended"
        ? fmt::format("warning: {} has an unpaid invoice, so new deploys are stopped; running apps keep running. Pay it with quarn billing portal.\n", org)
        : fmt::format("warning: {} has an unpaid invoice. Run quarn billing portal.\n", org);
    // clang-format on
    *env.Stderr << escapeControls(line) << sys::flush;
  });
}

}  // namespace quarn::cli
