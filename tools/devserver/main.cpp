// quarn-devserver: runs the stand-in API server until SIGINT or SIGTERM.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "options.h"
#include "server.h"
#include "stop_signal.h"

int main(int argc, char** argv) {
  using namespace quarn::devserver;
  // Runs before the server is created; waitForStopSignal below is the other half of the pair.
  holdStopSignals();
  auto opts = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!opts) {
    std::cerr << "Error: " << opts.error().text() << "\nRun 'quarn-devserver --help' for usage.\n";
    // Exit status 2 means a bad command line, 1 a server that did not start, 0 help or a normal
    // stop.
    return 2;
  }
  if (opts->help) {
    std::cout << kUsage;
    return 0;
  }
  opts->logRequests = true;
  DevServer server(*opts);
  if (auto st = server.start(); !st) {
    std::cerr << "Error: " << st.error().text() << "\n";
    return 1;
  }
  // Printed only once the server has started. std::endl flushes, so a program reading these lines
  // through a pipe has them before the wait begins.
  std::cout << "url: " << server.url() << "\n"
            << "operator-token: " << server.seeds().operatorToken << "\n"
            << "org-token: " << server.seeds().orgToken << "\n"
            << "app-token: " << server.seeds().appToken << "\n"
            << "app-domain: " << server.options().appDomain << std::endl;
  waitForStopSignal();
  server.stop();
  return 0;
}
