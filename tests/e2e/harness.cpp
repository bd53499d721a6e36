/*
 * Starts the quarn binary with a chosen environment and standard input, collects what it writes
 * and turns its end into an Outcome. ExecArgs prepares the arguments and environment for both ways
 * of starting: Process uses posix_spawn with three pipes, runOnTerminal uses forkpty. Process
 * gathers output through readSome, which waitForOutput and wait share, so text read by the first
 * is still in the result of the second. Both ways end in finish, which reaps the child, and this
 * may happen only once per child. Failed system calls are mostly reported as exceptions through
 * check.
 */
#include "e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quarn::e2e {

namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("e2e harness: ") + what + " failed");
}

#ifdef QUARN_WINE
// A constant beside the macro lets plain code test it with an ordinary if, so both branches get
// compiled. The #ifdef blocks remain where a macro such as QUARN_WINEPREFIX exists in one build
// only.
constexpr bool kUnderWine = true;
#else
constexpr bool kUnderWine = false;
#endif

// The name of the user, as wine names the user's profile folder.
std::string userName() {
  if (const char* user = std::getenv("USER")) return user;
  const passwd* pw = getpwuid(getuid());
  return pw != nullptr ? pw->pw_name : "";
}

// Later entries win: vars is copied last and so replaces a value taken from this process, such as
// PATH. The map also ensures that each name appears once.
std::vector<std::string> childEnvironment(const std::map<std::string, std::string>& vars) {
  std::map<std::string, std::string> all;
  for (const char* keep : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* v = std::getenv(keep)) all[keep] = v;
  }
#ifdef QUARN_WINE
  // wine starts slowly without a locale, and more slowly still in a home
  // without its caches; the Windows program sees neither variable.
  for (const char* keep : {"HOME", "LANG"}) {
    if (const char* v = std::getenv(keep)) all[keep] = v;
  }
  all["WINEPREFIX"] = QUARN_WINEPREFIX;
  all["WINEDEBUG"] = "-all";
  all["USER"] = userName();
#endif
  for (const auto& [k, v] : vars)
    all[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : all)
    out.push_back(k + "=" + v);
  return out;
}

// argv and envp for execve, built before any fork.
struct ExecArgs {
  std::vector<std::string> text;
  std::vector<std::string> envText;
  // These point into the strings of text and envText. Changing those vectors later, or copying the
  // struct, would leave pointers to the wrong strings or to freed ones.
  std::vector<char*> argv;
  std::vector<char*> envp;

  ExecArgs(const std::vector<std::string>& args, const std::map<std::string, std::string>& vars)
      : envText(childEnvironment(vars)) {
#ifdef QUARN_WINE
    text = {QUARN_WINE, QUARN_BINARY};
#else
    text = {QUARN_BINARY};
#endif
    // The arguments must all be in place before the first pointer is taken, since a growing vector
    // moves its strings.
    text.insert(text.end(), args.begin(), args.end());
    for (auto& a : text)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envText)
      envp.push_back(e.data());
    envp.push_back(nullptr);
  }
};

// Reaps the child and completes `o`. The status stays -1 after a signal, and also after a timeout,
// even if the program managed to exit just before it was killed.
Outcome finish(int pid, Outcome o, std::chrono::steady_clock::time_point started) {
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  o.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  if (WIFEXITED(st) && !o.timedOut) o.status = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) o.signal = WTERMSIG(st);
  return o;
}

// Fills the pipe behind the blocking descriptor `fd`; returns how much it took.
size_t fillPipe(int fd) {
  // Without O_NONBLOCK the write that finds the pipe full would wait forever, as nobody reads yet.
  // With it that write fails with EAGAIN, which ends the loop. A 64 KiB pipe, for example, takes
  // 16 blocks and the result is 65536.
  int flags = fcntl(fd, F_GETFL);
  check(flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0, "fcntl");
  const std::string block(4096, '.');
  size_t filled = 0;
  for (;;) {
    ssize_t n = write(fd, block.data(), block.size());
    if (n > 0) {
      filled += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  check(errno == EAGAIN, "filling the pipe");
  // The program's descriptor shares these flags: its writes must wait.
  check(fcntl(fd, F_SETFL, flags) == 0, "fcntl");
  return filled;
}

}  // namespace

bool underWine() {
  return kUnderWine;
}

Home::Home() {
  std::error_code ignored;
  if (kUnderWine) {
    std::filesystem::remove_all(std::filesystem::path(settingsFile()).parent_path(), ignored);
  }
}

Home::~Home() {
  std::error_code ignored;
  if (kUnderWine) {
    std::filesystem::remove_all(std::filesystem::path(settingsFile()).parent_path(), ignored);
  }
}

std::map<std::string, std::string> Home::vars() const {
  if (kUnderWine) return {};
  return {{"HOME", dir_.path().string()}, {"XDG_CONFIG_HOME", dir_.file(".config")}};
}

std::string Home::settingsFile() const {
#ifdef QUARN_WINE
  return std::string(QUARN_WINEPREFIX) + "/drive_c/users/" + userName() +
         "/AppData/Roaming/quarn/config.toml";
#else
  return dir_.file(".config/quarn/config.toml");
#endif
}

std::string Home::shownSettingsFile() const {
  if (kUnderWine) return "C:\\users\\" + userName() + "\\AppData\\Roaming\\quarn\\config.toml";
  return settingsFile();
}

void Home::writeSettings(const std::string& content) const {
  std::filesystem::path file = settingsFile();
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

Process::Process(const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& vars, const std::string& input,
                 ErrorOutput errors)
    : Process(args, vars, Input{Input::Kind::Text, input}, errors) {}

Process::Process(const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& vars, const Input& input,
                 ErrorOutput errors) {
  // A child that exits before reading its input must not end the test.
  signal(SIGPIPE, SIG_IGN);

  int in[2], out[2], err[2];
  // The child must keep only the copies made by dup2, which don't inherit O_CLOEXEC. If it also
  // held the write end of its own input pipe, it would never see the end of its input.
  check(pipe2(in, O_CLOEXEC) == 0 && pipe2(out, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0,
        "pipe");
  // Filling comes before the spawn, so the program can't get a write in first.
  if (errors == ErrorOutput::Held) heldBytes_ = fillPipe(err[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  switch (input.kind) {
    case Input::Kind::Text:
    // For the child, Text and OpenPipe look the same; they differ in whether this process closes
    // the write end further down.
    case Input::Kind::OpenPipe:
      posix_spawn_file_actions_adddup2(&actions, in[0], 0);
      break;
    case Input::Kind::Path:
      posix_spawn_file_actions_addopen(&actions, 0, input.text.c_str(), O_RDONLY, 0);
      break;
    case Input::Kind::Closed:
      posix_spawn_file_actions_addclose(&actions, 0);
      break;
  }
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);

  // The child starts with the default disposition of SIGINT, whatever ours is.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  // An ignored signal stays ignored across exec, so the SIG_IGN set above would otherwise reach
  // the program.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  ExecArgs exec(args, vars);
  started_ = std::chrono::steady_clock::now();
  // posix_spawn returns its error number and does no PATH search, so the binary is given as a
  // path.
  int rc =
      posix_spawn(&pid_, exec.text[0].c_str(), &actions, &attr, exec.argv.data(), exec.envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The child has its own copies by now. An out[1] or err[1] left open here would keep the streams
  // from ever ending, and wait() would run into its timeout.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  check(rc == 0, "posix_spawn");

  out_ = out[0];
  err_ = err[0];
  if (input.kind == Input::Kind::OpenPipe) {
    in_ = in[1];
    return;
  }
  // Test inputs are small enough for the pipe's buffer.
  const std::string& text = input.kind == Input::Kind::Text ? input.text : std::string();
  size_t written = 0;
  while (written < text.size()) {
    ssize_t n = write(in[1], text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  close(in[1]);
}

Process::~Process() {
  // Once wait() has reaped the child, its pid may belong to another process, so it must not be
  // signalled again.
  if (!reaped_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {in_, out_, err_}) {
    if (fd >= 0) close(fd);
  }
}

void Process::interrupt() {
  check(::kill(pid_, SIGINT) == 0, "kill");
}

void Process::kill() {
  check(::kill(pid_, SIGKILL) == 0, "kill");
}

// Polls /proc every 5 ms until one round finds both an installed SIGINT handler and a sleeping
// main thread. Sleep alone isn't enough, as the program may also sleep before its handler is
// installed.
bool Process::waitUntilWaiting(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  const std::string proc = "/proc/" + std::to_string(pid_);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream status(proc + "/status");
    std::string line;
    bool handled = false;
    while (std::getline(status, line)) {
      if (line.rfind("SigCgt:", 0) == 0) {
        // SigCgt is a hexadecimal mask in which signal n has bit n-1. SIGINT is 2, so its bit has
        // the value 2: a mask ending in 2 has it set, one ending in 1 doesn't.
        unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
        handled = (caught & (1ULL << (SIGINT - 1))) != 0;
      }
    }
    // The state follows the command name in parentheses, which may hold spaces.
    std::ifstream statFile(proc + "/task/" + std::to_string(pid_) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), {});
    // In "12 (quarn) S 1" the last parenthesis is at index 9 and the state at 11, hence close + 2.
    // Searching from the end copes with a name that itself contains a parenthesis.
    size_t close = stat.rfind(')');
    bool asleep = close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
    if (handled && asleep) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

bool Process::readSome(std::chrono::steady_clock::time_point deadline) {
  if (!outOpen_ && !errOpen_) return false;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  // poll skips negative descriptors and reports no events for them, so a closed stream is left out
  // without moving the other one's index.
  pollfd fds[2] = {{outOpen_ ? out_ : -1, POLLIN, 0}, {errOpen_ ? err_ : -1, POLLIN, 0}};
  int n = poll(fds, 2, static_cast<int>(left.count()));
  if (n < 0 && errno == EINTR) return true;
  check(n >= 0, "poll");
  char buf[4096];
  for (int i = 0; i < 2; ++i) {
    // A hang-up without data also sets revents; the read then returns 0 and the stream is marked
    // closed.
    if (fds[i].revents == 0) continue;
    ssize_t got = read(fds[i].fd, buf, sizeof buf);
    if (got > 0) {
      (i == 0 ? outText_ : errText_).append(buf, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      (i == 0 ? outOpen_ : errOpen_) = false;
    }
  }
  // True means "call again", not "something was read": it is also returned when poll ran out of
  // time, and the next call then sees the deadline.
  return true;
}

bool Process::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // Output read earlier is searched first, so text that has already arrived is found without
  // waiting.
  while (outText_.find(text) == std::string::npos) {
    if (!outOpen_ || !readSome(deadline)) return false;
  }
  return true;
}

Outcome Process::wait(std::chrono::milliseconds timeout) {
  Outcome o;
  auto deadline = started_ + timeout;
  while (readSome(deadline)) {
  }
  // The loop stops when both streams have ended or the deadline has passed, so a stream still open
  // here means a timeout.
  if (outOpen_ || errOpen_) {
    o.timedOut = true;
    ::kill(pid_, SIGKILL);
  }
  o.out = std::move(outText_);
  // Cuts off the filler that fillPipe wrote: with 65536 held bytes the program's own text starts
  // at index 65536. After a timeout less may have been read, and min keeps substr from throwing.
  o.err = errText_.substr(std::min(heldBytes_, errText_.size()));
  // Set before finish so that the destructor leaves the child alone. Since the texts are moved out
  // and the child is reaped, wait() can be called only once.
  reaped_ = true;
  return finish(pid_, std::move(o), started_);
}

Outcome run(const std::vector<std::string>& args, const std::map<std::string, std::string>& vars,
            const std::string& input) {
  return Process(args, vars, input).wait();
}

Outcome runOnTerminal(const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& vars, const std::string& prompt,
                      const std::string& typed) {
  ExecArgs exec(args, vars);
  auto started = std::chrono::steady_clock::now();
  auto deadline = started + std::chrono::seconds(30);
  int master = -1;
  int pid = forkpty(&master, nullptr, nullptr, nullptr);
  check(pid >= 0, "forkpty");
  if (pid == 0) {
    signal(SIGINT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    execve(exec.text[0].c_str(), exec.argv.data(), exec.envp.data());
    // Reached only if execve failed. _exit skips the exit handlers and buffered output that the
    // child copied from the test process.
    _exit(127);
  }

  Outcome o;
  bool typedIn = false;
  char buf[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      o.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    if (!typedIn && o.out.find(prompt) != std::string::npos) {
      // Type only once the program has set up the terminal for reading, so
      // that what the screen shows is the program's doing.
      termios now{};
      check(tcgetattr(master, &now) == 0, "tcgetattr");
      // Echo switched off shows that the program is ready for a hidden entry. A program that
      // leaves echo on gets its input once two seconds have passed since the start.
      bool settled = (now.c_lflag & ECHO) == 0 ||
                     std::chrono::steady_clock::now() - started > std::chrono::seconds(2);
      if (settled) {
        check(write(master, typed.data(), typed.size()) == static_cast<ssize_t>(typed.size()),
              "write");
        typedIn = true;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    pollfd fd = {master, POLLIN, 0};
    // Until the text is typed, poll returns after 10 ms at most, because a change of the echo
    // setting produces no output that would wake it. Afterwards it may wait for all the time left.
    int n = poll(&fd, 1, typedIn ? static_cast<int>(left.count()) : 10);
    if (n < 0 && errno == EINTR) continue;
    check(n >= 0, "poll");
    if (n == 0) continue;
    ssize_t got = read(master, buf, sizeof buf);
    if (got > 0) {
      o.out.append(buf, static_cast<size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO: the program has closed the terminal
    }
  }
  close(master);
  return finish(pid, std::move(o), started);
}

}  // namespace quarn::e2e
