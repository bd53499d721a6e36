// The system calls the console handler on a thread of its own, so the
// handler may cancel the context directly. Child processes in the same
// console receive Ctrl-C themselves; handlers are not inherited.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <atomic>
#include <string>

#include "sys/signals.h"

namespace quarn::sys {

namespace {

std::atomic<Context*> guarded{nullptr};

BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (Context* ctx = guarded.load()) ctx->cancel();
  // Handled: the first one cancels, the later ones are swallowed.
  return TRUE;
}

}  // namespace

InterruptGuard::InterruptGuard(Context& ctx) {
  guarded.store(&ctx);
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

InterruptGuard::~InterruptGuard() {
  SetConsoleCtrlHandler(onConsoleEvent, FALSE);
  guarded.store(nullptr);
}

namespace {

// The executable name of the process that started this one, lower case;
// empty when it is gone or unknown.
std::wstring parentExecutable() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return {};
  const DWORD self = GetCurrentProcessId();
  DWORD parent = 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL ok = Process32FirstW(snapshot, &entry); ok; ok = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == self) parent = entry.th32ParentProcessID;
  }
  std::wstring name;
  entry.dwSize = sizeof entry;
  for (BOOL ok = Process32FirstW(snapshot, &entry); ok && parent != 0;
       ok = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID != parent) continue;
    name = entry.szExeFile;
    for (wchar_t& c : name)
      if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    break;
  }
  CloseHandle(snapshot);
  return name;
}

}  // namespace

bool startedFromExplorer() {
  // Explorer gives the program a console of its own. So does every other
  // starter without a console (wine in a terminal, an IDE, a scheduled
  // task), and those want no notice; hence the parent's name.
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) != 1) return false;
  return parentExecutable() == L"explorer.exe";
}

}  // namespace quarn::sys
