/*
 * Checks which configuration folder is chosen from environment variables, and the error text when
 * none can be. The rules take their variables through a lookup function, so the tests feed them
 * made-up environments from a map and leave the real one alone. That also lets the Windows rules
 * be tested on other systems.
 */
#include "sys/config_dir.h"

#include <gtest/gtest.h>

#include <map>

#include "sys/files.h"

namespace quarn::sys {
namespace {

using Vars = std::map<std::string, std::string>;

// The lambda keeps its own copy of the map, so it may outlive the temporary passed in. A missing
// name gives an empty string, so here unset and empty look the same to the rules.
EnvLookup lookup(const Vars& vars) {
  return [vars](std::string_view name) {
    auto it = vars.find(std::string(name));
    return it == vars.end() ? std::string() : it->second;
  };
}

struct DirCase {
  const char* name;
  Vars vars;
  const char* want;       // the folder, or nullptr for an error
  const char* wantError;  // the error text when `want` is nullptr
};

TEST(ConfigDirTest, UnixRules) {
  const DirCase cases[] = {
      {"xdg wins", {{"XDG_CONFIG_HOME", "/x/conf"}, {"HOME", "/home/u"}}, "/x/conf", nullptr},
      {"home fallback", {{"HOME", "/home/u"}}, "/home/u/.config", nullptr},
      {"relative xdg ignored",
       {{"XDG_CONFIG_HOME", "conf"}, {"HOME", "/home/u"}},
       "/home/u/.config",
       nullptr},
      {"home with slash", {{"HOME", "/home/u/"}}, "/home/u/.config", nullptr},
      {"nothing set", {}, nullptr, "neither $XDG_CONFIG_HOME nor $HOME are defined"},
      {"only relative xdg",
       {{"XDG_CONFIG_HOME", "conf"}},
       nullptr,
       "neither $XDG_CONFIG_HOME nor $HOME are defined"},
  };
  for (const auto& c : cases) {
    auto got = unixConfigDir(lookup(c.vars));
    if (c.want != nullptr) {
      // The streamed message is evaluated only on failure, so error() is not called on a result
      // that holds a value. ASSERT also stops before the dereference below.
      ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().text();
      EXPECT_EQ(*got, c.want) << c.name;
    } else {
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_EQ(got.error().text(), c.wantError) << c.name;
    }
  }
}

TEST(ConfigDirTest, WindowsRules) {
  auto got = windowsConfigDir(lookup({{"AppData", "C:\\Users\\u\\AppData\\Roaming"}}));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, "C:\\Users\\u\\AppData\\Roaming");

  // HOME is set here to show that the Windows rules do not fall back to it.
  auto missing = windowsConfigDir(lookup({{"HOME", "/home/u"}}));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text(), "%AppData% is not defined");
}

#ifndef _WIN32
TEST(ConfigDirTest, UserConfigDirUsesTheUnixRulesHere) {
  auto got = userConfigDir(lookup({{"HOME", "/home/u"}}));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, "/home/u/.config");
}
#endif

}  // namespace
}  // namespace quarn::sys
