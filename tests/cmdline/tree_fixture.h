// A small command tree for the parser's tests:
//   tool (group, persistent -v/--verbose)
//     logs     own -a/--app and --lines, no arguments
//     billing  "billing [--org <slug>]", persistent --org, no arguments
//       usage  at most one argument
//     deploy   "deploy [flags] [dir]", a flag of every type with defaults
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cmdline/command.h"
#include "sys/context.h"
#include "sys/streams.h"

namespace quarn::cmdline::testing {

// Flags write through pointers to these members and the recorders capture this, so a Tree must not
// be moved or copied once built.
struct Tree {
  sys::StringInput in;
  sys::StringOutput out;
  sys::StringOutput err;
  sys::Context ctx;

  // Targets of the flags registered in the constructor. They are declared before root, so they
  // outlive the commands that point to them.
  bool verbose = false;
  std::string org;
  std::string app;
  int64_t lines = 0;
  bool dry = false;
  bool yes = false;
  std::string name;
  std::string note;
  int64_t replicas = 0;
  int64_t retries = 0;
  std::vector<std::string> labels;
  appconfig::Duration timeout;
  appconfig::Duration zeroWait;
  std::vector<std::string> buildArgs;
  std::vector<std::string> tags;

  // What the last run function saw.
  std::string ranPath;
  std::vector<std::string> ranArgs;
  // Stays null until a recorder runs, which lets tests prove that nothing ran.
  const Command* ranCommand = nullptr;

  // Owns the whole tree; the pointers below only borrow from it and are valid as long as it lives.
  std::unique_ptr<Command> root;
  Command* logs = nullptr;
  Command* billing = nullptr;
  Command* usage = nullptr;
  Command* deploy = nullptr;

  Tree() {
    // The root gets neither a run function nor a validator, so an empty command line leads to its
    // help.
    root = std::make_unique<Command>("tool", "Run things");
    root->setStreams(&in, &out, &err);
    root->persistentFlags().boolVar(&verbose, "verbose", 'v', false, "Say more");

    logs = &root->addCommand(std::make_unique<Command>("logs", "Print logs"));
    logs->flags().stringVar(&app, "app", 'a', "", "App name");
    // A 0 in the third place means no shorthand letter; the value after it is the default, here
    // 100.
    logs->flags().intVar(&lines, "lines", 0, 100, "Lines to print");
    logs->args = NoArgs();
    logs->run = recorder();

    billing = &root->addCommand(std::make_unique<Command>("billing [--org <slug>]", "See billing"));
    billing->persistentFlags().stringVar(&org, "org", 0, "", "Organisation");
    billing->args = NoArgs();
    billing->run = recorder();

    usage = &billing->addCommand(std::make_unique<Command>("usage", "Show usage"));
    usage->args = MaximumNArgs(1);
    usage->run = recorder();

    deploy = &root->addCommand(std::make_unique<Command>("deploy [flags] [dir]", "Deploy it"));
    deploy->longHelp = "Build and deploy.\n\nMore text.  \n\n";
    auto& f = deploy->flags();
    f.boolVar(&dry, "dry", 0, true, "Only show");
    f.boolVar(&yes, "yes", 'y', false, "Yes");
    f.stringVar(&name, "name", 0, "we \"b\"", "Name");
    // The help text itself contains a line break, so printing this flag takes more than one line.
    f.stringVar(&note, "note", 0, "", "Two lines\nof text");
    f.intVar(&replicas, "replicas", 'n', 2, "Replicas");
    f.intVar(&retries, "retries", 0, 0, "Retries");
    f.stringSliceVar(&labels, "labels", 0, {}, "Labels");
    f.durationVar(&timeout, "timeout", 0, appconfig::Duration{5 * appconfig::Duration::kMinute},
                  "Timeout");
    f.durationVar(&zeroWait, "zero-wait", 0, appconfig::Duration{}, "Zero wait");
    f.stringArrayVar(&buildArgs, "build-arg", 0, {"X=1"}, "Build argument");
    // Two elements, the second with a comma inside: joined without quoting they would read a,b,c
    // and look like three.
    f.stringSliceVar(&tags, "tags", 0, {"a", "b,c"}, "Tags");
    deploy->args = MaximumNArgs(1);
    deploy->run = recorder();
  }

  // Keeps only the latest run, overwriting the one before. The arguments are copied, so they can
  // be read after execute returns.
  RunFunc recorder() {
    return [this](Command& c, const std::vector<std::string>& args) -> Status {
      ranPath = c.commandPath();
      ranArgs = args;
      ranCommand = &c;
      return {};
    };
  }

  // Passes the tree's own context, so a test can compare its address with the one a command saw.
  Status execute(const std::vector<std::string>& argv) { return root->execute(ctx, argv); }
};

}  // namespace quarn::cmdline::testing
