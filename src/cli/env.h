// Everything a command may touch outside the process goes through Env, so
// every command can run in-process in a test with substitutes.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/time.h"
#include "sys/exec.h"
#include "sys/http.h"
#include "sys/streams.h"

namespace quarn::cli {

struct Env {
  sys::Input* Stdin = nullptr;
  sys::Output* Stdout = nullptr;
  sys::Output* Stderr = nullptr;
  // An unset variable gives the empty text.
  std::function<std::string(std::string_view)> Getenv;
  // Empty: the default location.
  std::string SettingsPath;
  sys::ExecFunc Exec;
  std::function<bool(sys::Input&)> IsTerminal;
  std::function<Time()> Now;
  std::chrono::nanoseconds PollInterval = std::chrono::seconds(1);
  // Absent: the default transport.
  std::shared_ptr<sys::HttpTransport> HTTPClient;
  // Lets the billing notice print at most once per run; made by Run.
  mutable std::shared_ptr<std::once_flag> billingWarning;
};

}  // namespace quarn::cli
