// Changing the process's own variables in a test, alike on every system.
#pragma once

#include <cstdlib>
#include <string>

namespace quarn::testing {

inline void setEnv(const std::string& name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name.c_str(), value.c_str());
#else
  ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void unsetEnv(const std::string& name) {
#ifdef _WIN32
  // An empty value removes the variable there.
  _putenv_s(name.c_str(), "");
#else
  ::unsetenv(name.c_str());
#endif
}

}  // namespace quarn::testing
