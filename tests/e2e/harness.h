// Runs the built quarn program as a separate process: arguments, a clean
// environment with its own HOME and XDG_CONFIG_HOME, standard input, and the
// captured standard output, standard error and exit status. The Windows
// build runs these tests natively with its quarn.exe under wine.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "e2e/temp_dir.h"

namespace quarn::e2e {

struct Outcome {
  // The exit status; -1 when the process ended by a signal or timed out.
  int status = -1;
  int signal = 0;
  bool timedOut = false;
  std::string out;
  std::string err;
  std::chrono::milliseconds elapsed{0};
};

// Whether the program runs under wine. Its settings file is then the one in
// the AppData folder of wine's prefix, which no variable can move, and its
// files have no POSIX modes.
bool underWine();

// A home folder for one test: HOME and XDG_CONFIG_HOME point into it. Under
// wine, which keeps the real HOME, the settings are in the prefix's AppData
// (tests that use it must not run at the same time), emptied when a Home is
// made and when it goes.
class Home {
 public:
  Home();
  ~Home();
  Home(const Home&) = delete;
  Home& operator=(const Home&) = delete;

  std::map<std::string, std::string> vars() const;
  // Where quarn keeps its settings under this home.
  std::string settingsFile() const;
  // The same as quarn names it in messages.
  std::string shownSettingsFile() const;
  // Writes the settings file with `content`, creating its folders.
  void writeSettings(const std::string& content) const;
  const testing::TempDir& dir() const { return dir_; }

 private:
  testing::TempDir dir_;
};

// What the program gets as its standard input.
struct Input {
  enum class Kind {
    Text,      // `text` in a pipe that is then closed
    OpenPipe,  // an empty pipe that stays open until the process ends
    Path,      // the file or folder at `text`, opened for reading
    Closed,    // no descriptor 0 at all
  };
  Kind kind = Kind::Text;
  std::string text;
};

class Process {
 public:
  // Held: standard error starts as a full pipe, so the program's first write
  // there waits until wait() reads it, and the program cannot end before.
  enum class ErrorOutput { Open, Held };

  // Starts quarn with `args`; the environment holds only PATH, the
  // sanitizer options of this process and `vars`.
  Process(const std::vector<std::string>& args, const std::map<std::string, std::string>& vars,
          const std::string& input = "", ErrorOutput errors = ErrorOutput::Open);
  Process(const std::vector<std::string>& args, const std::map<std::string, std::string>& vars,
          const Input& input, ErrorOutput errors = ErrorOutput::Open);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Sends SIGINT, as Ctrl-C in a terminal does.
  void interrupt();
  // Sends SIGKILL, as kill -9 does.
  void kill();
  // Waits until the program handles interrupts itself and its main thread
  // sleeps, which is when it waits for something (input, an answer); false
  // when that did not happen within `timeout`.
  bool waitUntilWaiting(std::chrono::milliseconds timeout);
  // Reads standard output, as a pipe delivers it, until it holds `text`;
  // false when the program closes it or `timeout` passes first.
  bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout);
  // Collects the output until the process ends; past `timeout` (counted from
  // the start) it is killed.
  Outcome wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  // Reads what is there, waiting until `deadline` at most; false once both
  // streams are closed or the deadline has passed.
  bool readSome(std::chrono::steady_clock::time_point deadline);

  int pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool outOpen_ = true;
  bool errOpen_ = true;
  std::string outText_;
  std::string errText_;
  // Bytes put into a held standard error before the program started.
  size_t heldBytes_ = 0;
  std::chrono::steady_clock::time_point started_;
  bool reaped_ = false;
};

Outcome run(const std::vector<std::string>& args, const std::map<std::string, std::string>& vars,
            const std::string& input = "");

// Runs quarn on a pseudo-terminal, as in a terminal window: once `prompt`
// has appeared and the program has switched its echo (on or off), `typed`
// is entered. `out` is the whole screen output, both streams together.
Outcome runOnTerminal(const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& vars, const std::string& prompt,
                      const std::string& typed);

}  // namespace quarn::e2e
