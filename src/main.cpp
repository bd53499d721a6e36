// The quarn program: builds the real Env and runs one command line.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "cli/env.h"
#include "sys/clock.h"
#include "sys/context.h"
#include "sys/exec.h"
#include "sys/process.h"
#include "sys/signals.h"
#include "sys/standard_streams.h"
#include "sys/terminal.h"

int main(int argc, char** argv) {
  std::vector<std::string> args = quarn::sys::initProcess(argc, argv);
  if (quarn::sys::startedFromExplorer()) {
    quarn::sys::standardOutput()
        << "This is a command line tool.\n\nYou need to open cmd.exe and run it from there.\n"
        << quarn::sys::flush;
    std::this_thread::sleep_for(std::chrono::seconds(5));
    return 1;
  }

  quarn::sys::Context ctx;
  quarn::sys::InterruptGuard interrupts(ctx);

  quarn::cli::Env env;
  env.Stdin = &quarn::sys::standardInput();
  env.Stdout = &quarn::sys::standardOutput();
  env.Stderr = &quarn::sys::standardError();
  env.Getenv = quarn::sys::getEnv;
  env.Exec = quarn::sys::runProcess;
  env.IsTerminal = quarn::sys::isTerminal;
  env.Now = quarn::sys::now;
  env.PollInterval = std::chrono::seconds(1);

  quarn::cli::RunAndExit(ctx, env, args);
}
