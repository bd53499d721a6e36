// The settings file that keeps the API URL and token between runs, how it
// combines with QUARN_API_URL and QUARN_TOKEN, and the making of the API
// client every command uses.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "base/error.h"
#include "cli/env.h"
#include "client/client.h"

namespace quarn::cli {

struct Settings {
  std::string apiUrl;
  std::string token;

  friend bool operator==(const Settings&, const Settings&) = default;
};

Result<std::string> settingsPath(const Env& env);
// The file alone; a missing file reads as empty settings.
Result<Settings> readSettingsFile(const Env& env);
// The file, each value replaced by its environment variable when that is set.
Result<Settings> loadSettings(const Env& env);
// Writes the whole file, readable by its owner only.
Status saveSettings(const Env& env, std::string_view apiUrl, std::string_view token);

// The file's content for these values.
std::string encodeSettings(const Settings& settings);

Result<client::Client> clientFor(const Env& env, std::string_view apiUrl, std::string_view token);
Result<client::Client> newClient(const Env& env);

// The unpaid-invoice notice; only the first call of a run prints.
void warnBilling(const Env& env, std::string_view state, std::string_view org);

// Reads the named top-level keys of a TOML document as texts; other keys and
// tables are ignored, a missing key is left out. Fails when the document is
// not TOML or a named key holds something other than a text.
Result<std::map<std::string, std::string>> readTopLevelTexts(
    std::string_view document, std::initializer_list<std::string_view> keys);

}  // namespace quarn::cli
