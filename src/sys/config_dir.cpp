/*
 * Picks the configuration folder from environment variables alone, without checking that it
 * exists. An empty variable counts as undefined, and the build's platform selects which rule
 * userConfigDir() applies.
 */
#include "sys/config_dir.h"

#include "sys/files.h"

namespace quarn::sys {

Result<std::string> unixConfigDir(const EnvLookup& getenv) {
  std::string xdg = getenv("XDG_CONFIG_HOME");
  // A relative value is ignored: it would name a different folder in every
  // working directory.
  if (!xdg.empty() && xdg.front() == '/') return xdg;
  std::string home = getenv("HOME");
  if (home.empty()) return fail(Error::plain("neither $XDG_CONFIG_HOME nor $HOME are defined"));
  // Avoids a double slash: "/home/u/" gives "/home/u/.config", and "/" gives "/.config".
  if (home.back() == '/') home.pop_back();
  return home + "/.config";
}

Result<std::string> windowsConfigDir(const EnvLookup& getenv) {
  std::string appData = getenv("AppData");
  if (appData.empty()) return fail(Error::plain("%AppData% is not defined"));
  return appData;
}

Result<std::string> userConfigDir(const std::function<std::string(std::string_view)>& getenv) {
#ifdef _WIN32
  return windowsConfigDir(getenv);
#else
  return unixConfigDir(getenv);
#endif
}

}  // namespace quarn::sys
