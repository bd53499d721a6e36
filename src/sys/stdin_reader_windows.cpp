// Neither a console nor an anonymous pipe can be waited on together with an
// event in a way that says a whole line, or anything at all, is there. So
// the read runs on a thread of its own while the command waits on the end
// of that read and on the context together. When the context wins, the
// read is cancelled where the system allows it; otherwise the thread is left
// blocked, and ends with the process, which is about to end anyway.
#include <windows.h>

#include <memory>
#include <string>

#include "sys/stdin_reader.h"
#include "sys/win32_error.h"

namespace quarn::sys {

namespace {

Error readError(DWORD code) {
  return Error::plain("read: " + win32Message(code));
}

class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : h_(h) {}
  ~Handle() {
    if (h_ != nullptr) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// Shared by the command and the reading thread; the last of the two to let
// go of it frees it.
struct PendingRead {
  HANDLE input = nullptr;
  bool oneLine = false;
  Handle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::string text;
  DWORD error = 0;
  // The console ends a read with nothing when Ctrl-C is pressed; the
  // interrupt itself reaches the context a moment later, on another thread.
  bool interrupted = false;
};

DWORD WINAPI readInput(void* arg) {
  std::shared_ptr<PendingRead> p = std::move(*static_cast<std::shared_ptr<PendingRead>*>(arg));
  delete static_cast<std::shared_ptr<PendingRead>*>(arg);
  char buf[65536];
  for (;;) {
    DWORD got = 0;
    SetLastError(ERROR_SUCCESS);
    // Byte by byte for a line, so that what follows it stays unread.
    if (!ReadFile(p->input, buf, p->oneLine ? 1 : sizeof buf, &got, nullptr)) {
      DWORD err = GetLastError();
      // The writing end of a pipe was closed: the end of input.
      if (err != ERROR_BROKEN_PIPE) {
        p->error = err;
        p->interrupted = err == ERROR_OPERATION_ABORTED;
      }
      break;
    }
    if (got == 0) {
      p->interrupted = GetLastError() == ERROR_OPERATION_ABORTED;
      break;
    }
    p->text.append(buf, got);
    if (p->oneLine && buf[0] == '\n') break;
  }
  SetEvent(p->done.get());
  return 0;
}

}  // namespace

Result<std::string> readStandardInput(Context& ctx, bool oneLine) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == INVALID_HANDLE_VALUE || input == nullptr) {
    return fail(readError(ERROR_INVALID_HANDLE));
  }
  auto pending = std::make_shared<PendingRead>();
  pending->input = input;
  pending->oneLine = oneLine;
  Handle canceled(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (pending->done.get() == nullptr || canceled.get() == nullptr) {
    return fail(readError(GetLastError()));
  }
  CancelCallback onCancel(ctx, [event = canceled.get()] { SetEvent(event); });

  auto* handOver = new std::shared_ptr<PendingRead>(pending);
  Handle thread(CreateThread(nullptr, 0, readInput, handOver, 0, nullptr));
  if (thread.get() == nullptr) {
    DWORD err = GetLastError();
    delete handOver;
    return fail(readError(err));
  }

  HANDLE both[2] = {canceled.get(), pending->done.get()};
  DWORD woke = WaitForMultipleObjects(2, both, FALSE, INFINITE);
  if (woke == WAIT_OBJECT_0) {
    // Unblocks a read of a pipe; a console read may stay until the process ends.
    CancelSynchronousIo(thread.get());
    return fail(Error::canceled());
  }
  if (woke != WAIT_OBJECT_0 + 1) return fail(readError(GetLastError()));
  if (pending->interrupted) {
    // Give the interrupt that cut the read short the time to arrive.
    if (WaitForSingleObject(canceled.get(), 1000) == WAIT_OBJECT_0) return fail(Error::canceled());
  }
  if (pending->error != 0) return fail(readError(pending->error));
  return std::move(pending->text);
}

}  // namespace quarn::sys
