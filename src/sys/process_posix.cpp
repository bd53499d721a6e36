/*
 * Hands over arguments and environment values as the bytes the system gave; an argc of 0 yields an
 * empty list.
 */
#include <cstdlib>

#include "sys/process.h"

namespace quarn::sys {

std::vector<std::string> initProcess(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

[[noreturn]] void exitProcess(int status) {
  std::_Exit(status);
}

std::string getEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value ? std::string(value) : std::string();
}

}  // namespace quarn::sys
