#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "base/text.h"
#include "sys/exec.h"
#include "sys/standard_streams.h"
#include "sys/system_message.h"

extern char** environ;

namespace quarn::sys {

namespace {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Descriptors of the parent are all close-on-exec and above 2, so that a
// child gets exactly the three it is given and a dup2 onto 0, 1 or 2 never
// starts from the same number (which would keep the close-on-exec flag).
Result<Fd> aboveStandard(int fd) {
  if (fd > 2) return Fd(fd);
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int err = errno;
  ::close(fd);
  if (moved < 0) return fail(Error::plain("fcntl: " + systemMessage(err)));
  return Fd(moved);
}

struct Pipe {
  Fd read;
  Fd write;
};

Result<Pipe> makePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(Error::plain("pipe: " + systemMessage(errno)));
  auto r = aboveStandard(fds[0]);
  auto w = aboveStandard(fds[1]);
  if (!r) return fail(r.error());
  if (!w) return fail(w.error());
  return Pipe{std::move(*r), std::move(*w)};
}

bool isRunnableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

// The program as the child is started with: a name with a slash stands as
// given (relative to the working directory of the child), any other is
// searched on PATH.
Result<std::string> lookPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* pathVar = std::getenv("PATH");
  std::string_view path = pathVar ? pathVar : "";
  while (!path.empty()) {
    size_t colon = path.find(':');
    std::string entry(path.substr(0, colon));
    path = colon == std::string_view::npos ? std::string_view() : path.substr(colon + 1);
    if (entry.empty()) entry = ".";
    std::string candidate = entry + "/" + program;
    if (!isRunnableFile(candidate)) continue;
    // A relative entry means the current folder of this process, not the
    // one the child will start in.
    if (candidate.front() != '/') {
      char cwd[4096];
      if (::getcwd(cwd, sizeof cwd) == nullptr) continue;
      candidate = std::string(cwd) + "/" + candidate;
    }
    return candidate;
  }
  return fail(Error::plain("exec: " + quote(program) + ": executable file not found in $PATH"));
}

// How one of the child's standard streams is connected.
struct StreamPlan {
  int target = 0;      // 0, 1 or 2 in the child
  int inherited = -1;  // this process's own descriptor handed over, or -1
  bool null = false;   // the null device
  Fd source;           // what the child's descriptor is duplicated from
  Fd parentEnd;        // our end of a pipe
};

// The descriptor of this process that a stream is, or -1.
int ownDescriptor(const Input* in) {
  return in == &standardInput() ? 0 : -1;
}

int ownDescriptor(const Output* out) {
  if (out == &standardOutput()) return 1;
  return out == &standardError() ? 2 : -1;
}

Result<StreamPlan> planStream(int target, bool given, int own, bool childReads) {
  StreamPlan plan;
  plan.target = target;
  if (!given) {
    plan.null = true;
    return plan;
  }
  if (own == target) {
    plan.inherited = own;
    return plan;
  }
  if (own >= 0) {
    int copy = ::fcntl(own, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) return fail(Error::plain("fcntl: " + systemMessage(errno)));
    plan.source = Fd(copy);
    return plan;
  }
  auto pipe = makePipe();
  if (!pipe) return fail(pipe.error());
  plan.source = std::move(childReads ? pipe->read : pipe->write);
  plan.parentEnd = std::move(childReads ? pipe->write : pipe->read);
  ::fcntl(plan.parentEnd.get(), F_SETFL, O_NONBLOCK);
  return plan;
}

// Moves bytes between this process's streams and the child's pipes on one
// thread: feeding the input and draining both outputs in one poll loop
// cannot deadlock, and the two outputs never write to a stream at once even
// when they are the same stream.
class Pump {
 public:
  Pump(std::string input, Fd inFd, Output* out, Fd outFd, Output* err, Fd errFd, int stop)
      : pending_(std::move(input)),
        inFd_(std::move(inFd)),
        out_(out),
        outFd_(std::move(outFd)),
        err_(err),
        errFd_(std::move(errFd)),
        stop_(stop) {}

  void run() {
    // A child that exits without reading its input makes our write fail
    // with EPIPE; the signal that comes with it stays blocked on this thread.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    while (inFd_.open() || outFd_.open() || errFd_.open()) {
      pollfd fds[4];
      nfds_t count = 0;
      auto watch = [&](const Fd& fd, short events) {
        if (fd.open()) fds[count++] = pollfd{fd.get(), events, 0};
      };
      fds[count++] = pollfd{stop_, POLLIN, 0};
      watch(inFd_, POLLOUT);
      watch(outFd_, POLLIN);
      watch(errFd_, POLLIN);
      if (::poll(fds, count, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents == 0) continue;
        int fd = fds[i].fd;
        if (fd == stop_) return;
        if (fd == inFd_.get()) feed();
        if (fd == outFd_.get()) drain(outFd_, *out_);
        if (fd == errFd_.get()) drain(errFd_, *err_);
      }
    }
  }

 private:
  void feed() {
    if (pending_.empty()) {
      inFd_.reset();
      return;
    }
    ssize_t n = ::write(inFd_.get(), pending_.data(), pending_.size());
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) return;
      // The child closed its input: the rest is not wanted.
      inFd_.reset();
      return;
    }
    pending_.erase(0, static_cast<size_t>(n));
  }

  static void drain(Fd& fd, Output& sink) {
    char buf[65536];
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
      fd.reset();
      return;
    }
    sink.write(std::string_view(buf, static_cast<size_t>(n)));
    sink.flush();
  }

  std::string pending_;  // what the child has still to read
  Fd inFd_;
  Output* out_;
  Fd outFd_;
  Output* err_;
  Fd errFd_;
  // Readable once the run is cancelled; owned by runProcess, which outlives
  // both this pump and the cancel callback that writes to it.
  int stop_;
};

// Kills the child when the context is cancelled, but never after the child
// has been reaped (its number could belong to another process by then).
struct Killer {
  std::mutex mu;
  pid_t pid = 0;
  bool exited = false;
  bool killed = false;
  int stopPump = -1;

  void kill() {
    std::lock_guard lock(mu);
    if (!exited) {
      ::kill(pid, SIGKILL);
      killed = true;
    }
    if (stopPump >= 0) {
      char b = 0;
      (void)!::write(stopPump, &b, 1);
    }
  }
};

std::string signalText(int sig) {
  const char* description = sigdescr_np(sig);
  if (description == nullptr) return "signal " + std::to_string(sig);
  std::string text = description;
  if (text.size() >= 2 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z') {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

Status exitStatus(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) {
    if (info.si_status == 0) return {};
    return fail(Error::plain("exit status " + std::to_string(info.si_status)));
  }
  std::string text = "signal: " + signalText(info.si_status);
  if (info.si_code == CLD_DUMPED) text += " (core dumped)";
  return fail(Error::plain(text));
}

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
};

}  // namespace

Status runProcess(Context& ctx, const std::string& dir, const std::string& program,
                  const std::vector<std::string>& args, Input* in, Output* out, Output* err) {
  if (program.empty()) return fail(Error::plain("exec: no command"));
  if (ctx.canceled()) return fail(Error::canceled());
  auto path = lookPath(program);
  if (!path) return fail(path.error());
  if (!dir.empty()) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0)
      return fail(Error::plain("chdir " + dir + ": " + systemMessage(errno)));
    if (!S_ISDIR(st.st_mode))
      return fail(Error::plain("chdir " + dir + ": " + systemMessage(ENOTDIR)));
  }

  const bool given[3] = {in != nullptr, out != nullptr, err != nullptr};
  const int own[3] = {ownDescriptor(in), ownDescriptor(out), ownDescriptor(err)};
  std::string input;
  if (in != nullptr && own[0] < 0) {
    Result<std::string> text = in->readAll(ctx);
    if (!text) return fail(text.error());
    input = std::move(*text);
  }

  StreamPlan plans[3];
  for (int target = 0; target < 3; ++target) {
    auto plan = planStream(target, given[target], own[target], target == 0);
    if (!plan) return fail(plan.error());
    plans[target] = std::move(*plan);
  }
  auto stopPipe = makePipe();
  if (!stopPipe) return fail(stopPipe.error());
  ::fcntl(stopPipe->write.get(), F_SETFL, O_NONBLOCK);

  SpawnSetup setup;
  // The child starts with nothing blocked and the default handling of the
  // signals this process may catch or ignore.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGPIPE, SIGQUIT, SIGTERM, SIGHUP})
    sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, dir.c_str());
  for (const StreamPlan& plan : plans) {
    if (plan.null) {
      int flags = plan.target == 0 ? O_RDONLY : O_WRONLY;
      posix_spawn_file_actions_addopen(&setup.actions, plan.target, "/dev/null", flags, 0);
    } else if (plan.inherited < 0) {
      posix_spawn_file_actions_adddup2(&setup.actions, plan.source.get(), plan.target);
    }
  }

  std::vector<std::string> argvStrings;
  argvStrings.reserve(args.size() + 1);
  argvStrings.push_back(program);
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvStrings)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  // Whatever this process printed must come before the child's output.
  standardOutput().flush();
  standardError().flush();

  pid_t pid = 0;
  int spawnError =
      posix_spawn(&pid, path->c_str(), &setup.actions, &setup.attr, argv.data(), environ);
  for (StreamPlan& plan : plans)
    plan.source.reset();
  if (spawnError != 0)
    return fail(Error::plain("fork/exec " + *path + ": " + systemMessage(spawnError)));

  std::optional<std::thread> pumpThread;
  if (plans[0].parentEnd.open() || plans[1].parentEnd.open() || plans[2].parentEnd.open()) {
    auto pump = std::make_shared<Pump>(std::move(input), std::move(plans[0].parentEnd), out,
                                       std::move(plans[1].parentEnd), err,
                                       std::move(plans[2].parentEnd), stopPipe->read.get());
    pumpThread.emplace([pump] { pump->run(); });
  }

  Killer killer;
  killer.pid = pid;
  killer.stopPump = stopPipe->write.get();
  siginfo_t info{};
  int waitError = 0;
  {
    CancelCallback onCancel(ctx, [&killer] { killer.kill(); });
    // Waits without reaping, so that the kill above can still be sent safely.
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      waitError = errno;
      break;
    }
    std::lock_guard lock(killer.mu);
    killer.exited = true;
  }
  int ignored = 0;
  while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
  }
  if (pumpThread) pumpThread->join();

  if (killer.killed) return fail(Error::canceled());
  if (waitError != 0) return fail(Error::plain("wait: " + systemMessage(waitError)));
  return exitStatus(info);
}

}  // namespace quarn::sys
