#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "sys/stdin_reader.h"
#include "sys/system_message.h"

namespace quarn::sys {

namespace {

Error readError(int err) {
  return Error::plain("read: " + systemMessage(err));
}

// A pipe whose read end becomes readable when the context is cancelled, so
// that one poll waits on the input and the context together.
class Wakeup {
 public:
  Wakeup() {
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Wakeup() {
    for (int fd : fds_) {
      if (fd >= 0) ::close(fd);
    }
  }
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  bool ok() const { return fds_[0] >= 0; }
  int waitFd() const { return fds_[0]; }
  void wake() const {
    char b = 0;
    while (::write(fds_[1], &b, 1) < 0 && errno == EINTR) {
    }
  }

 private:
  int fds_[2];
};

}  // namespace

Result<std::string> readStandardInput(Context& ctx, bool oneLine) {
  // Checked before anything opens a descriptor of its own, which would take
  // the number of a closed standard input. A write-only descriptor would
  // never poll readable.
  int flags = ::fcntl(0, F_GETFL);
  if (flags < 0) return fail(readError(errno));
  if ((flags & O_ACCMODE) == O_WRONLY) return fail(readError(EBADF));

  Wakeup wakeup;
  if (!wakeup.ok()) return fail(Error::plain("pipe: " + systemMessage(errno)));
  CancelCallback onCancel(ctx, [&wakeup] { wakeup.wake(); });

  std::string text;
  char buf[65536];
  for (;;) {
    pollfd fds[2] = {{0, POLLIN, 0}, {wakeup.waitFd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return fail(Error::plain("poll: " + systemMessage(errno)));
    }
    if (fds[1].revents != 0) return fail(Error::canceled());
    if ((fds[0].revents & POLLNVAL) != 0) return fail(readError(EBADF));
    // Byte by byte for a line, so that what follows it stays unread.
    ssize_t got = ::read(0, buf, oneLine ? 1 : sizeof buf);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return fail(readError(errno));
    }
    if (got == 0) return text;
    text.append(buf, static_cast<size_t>(got));
    if (oneLine && buf[0] == '\n') return text;
  }
}

}  // namespace quarn::sys
