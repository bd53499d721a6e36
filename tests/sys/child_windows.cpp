// quarn-test-child: a small program that the Windows tests run as a child
// process, in place of docker and git and to look at a process from inside.
// The first argument picks what it does:
//   args           print each argument as the program reads it, as [arg]
//   system-args    the same as CommandLineToArgvW splits the command line
//   cat            copy standard input to standard output
//   print OUT ERR  write OUT to standard output and ERR to standard error
//   exit N         end with status N
//   cwd            print the working folder
//   sleep          wait for a minute
//   tree           start "sleep" as a child of its own, then wait
//   handle H       write "leaked" into the handle value H (hex)
//   explorer       print whether it counts as started from Explorer
//   terminal       print whether its standard input is a console; with
//                  "conin", after making the console's input its own
//   console ARGS   run itself with ARGS in a console of its own, and relay
//                  their exit status
//   pty ARGS       the same in a pseudo console, as wine in a terminal and
//                  terminal programs give one
//   interrupt      send itself two Ctrl-C under an interrupt guard and say
//                  what they did
//   interrupt-child  run "stubborn" under an interrupt guard, send Ctrl-C,
//                  and print how the run ended
//   stubborn       ignore Ctrl-C and wait for a minute
//   codepage       start up again with the console as standard output, and
//                  print the console's output code page then
//   codepages      print the console's code page, then that of "codepage"
//                  ending through exitProcess, then the console's again
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sys/context.h"
#include "sys/exec.h"
#include "sys/process.h"
#include "sys/signals.h"
#include "sys/standard_streams.h"
#include "sys/terminal.h"
#include "sys/wide.h"

namespace {

std::string self() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return quarn::sys::narrow({path, n});
}

// Starts this program again with `args` (quoted plainly: the callers pass
// single words) and, when `wait`, relays its exit status. Its standard
// handles are ours; `attributes` may add a pseudo console.
int startSelf(const std::vector<std::string>& args, DWORD flags, bool wait,
              LPPROC_THREAD_ATTRIBUTE_LIST attributes = nullptr) {
  std::wstring program = quarn::sys::widen(self());
  std::wstring line = L"\"" + program + L"\"";
  for (const std::string& a : args)
    line += L" " + quarn::sys::widen(a);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.StartupInfo.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.StartupInfo.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  startup.lpAttributeList = attributes;
  if (attributes != nullptr) flags |= EXTENDED_STARTUPINFO_PRESENT;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                      &startup.StartupInfo, &started)) {
    return 1;
  }
  DWORD code = 0;
  if (wait) {
    WaitForSingleObject(started.hProcess, INFINITE);
    GetExitCodeProcess(started.hProcess, &code);
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return static_cast<int>(code);
}

// The mingw headers here lack the pseudo console API; the system has it.
using CreatePseudoConsoleFn = HRESULT(WINAPI*)(COORD, HANDLE, HANDLE, DWORD, void**);
constexpr DWORD_PTR kPseudoConsoleAttribute = 0x00020016;

int startSelfInPseudoConsole(const std::vector<std::string>& args) {
  auto create = reinterpret_cast<CreatePseudoConsoleFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CreatePseudoConsole")));
  HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
  void* console = nullptr;
  if (create == nullptr || !CreatePipe(&inRead, &inWrite, nullptr, 0) ||
      !CreatePipe(&outRead, &outWrite, nullptr, 0) ||
      create(COORD{80, 25}, inRead, outWrite, 0, &console) != S_OK) {
    return 1;
  }
  // What the console draws is not looked at, but must be read.
  std::thread drain([outRead] {
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(outRead, buf, sizeof buf, &n, nullptr) && n > 0) {
    }
  });
  drain.detach();
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> storage(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  InitializeProcThreadAttributeList(list, 1, 0, &size);
  UpdateProcThreadAttribute(list, 0, kPseudoConsoleAttribute, console, sizeof console, nullptr,
                            nullptr);
  int status = startSelf(args, 0, true, list);
  DeleteProcThreadAttributeList(list);
  return status;
}

void interrupt() {
  GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = quarn::sys::initProcess(argc, argv);
  quarn::sys::Output& out = quarn::sys::standardOutput();
  const std::string what = args.empty() ? "" : args[0];
  if (what == "args") {
    for (size_t i = 1; i < args.size(); ++i)
      out << "[" << args[i] << "]\n";
  } else if (what == "system-args") {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 2; i < count; ++i)
      out << "[" << quarn::sys::narrow(wide[i]) << "]\n";
    LocalFree(wide);
  } else if (what == "cat") {
    quarn::sys::Context ctx;
    out << quarn::sys::standardInput().readAll(ctx).value_or("");
  } else if (what == "print" && args.size() == 3) {
    out << args[1] << quarn::sys::flush;
    quarn::sys::standardError() << args[2] << quarn::sys::flush;
  } else if (what == "exit" && args.size() == 2) {
    return std::stoi(args[1]);
  } else if (what == "cwd") {
    wchar_t buf[MAX_PATH];
    DWORD n = GetCurrentDirectoryW(MAX_PATH, buf);
    out << quarn::sys::narrow({buf, n}) << "\n";
  } else if (what == "sleep") {
    Sleep(60000);
  } else if (what == "tree") {
    if (int status = startSelf({"sleep"}, 0, false); status != 0) return status;
    Sleep(60000);
  } else if (what == "handle" && args.size() == 2) {
    auto value = static_cast<uintptr_t>(std::stoull(args[1], nullptr, 16));
    DWORD written = 0;
    WriteFile(reinterpret_cast<HANDLE>(value), "leaked", 6, &written, nullptr);
  } else if (what == "explorer") {
    out << (quarn::sys::startedFromExplorer() ? "yes" : "no") << "\n";
  } else if (what == "terminal") {
    if (args.size() == 2 && args[1] == "conin") {
      SetStdHandle(STD_INPUT_HANDLE, CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                 OPEN_EXISTING, 0, nullptr));
    }
    out << (quarn::sys::isTerminal(quarn::sys::standardInput()) ? "yes" : "no") << "\n";
  } else if (what == "console") {
    return startSelf({args.begin() + 1, args.end()}, CREATE_NEW_CONSOLE, true);
  } else if (what == "pty") {
    return startSelfInPseudoConsole({args.begin() + 1, args.end()});
  } else if (what == "interrupt") {
    quarn::sys::Context ctx;
    quarn::sys::InterruptGuard guard(ctx);
    interrupt();
    out << (ctx.waitFor(std::chrono::seconds(10)) ? "canceled" : "not canceled") << "\n";
    interrupt();
    Sleep(500);
    out << "still running\n";
  } else if (what == "interrupt-child") {
    quarn::sys::Context ctx;
    quarn::sys::InterruptGuard guard(ctx);
    std::thread later([] {
      Sleep(300);
      interrupt();
    });
    quarn::Status st =
        quarn::sys::runProcess(ctx, "", self(), {"stubborn"}, nullptr, nullptr, nullptr);
    later.join();
    out << (st ? "exited" : st.error().text()) << "\n";
  } else if (what == "codepage") {
    HANDLE result = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                OPEN_EXISTING, 0, nullptr));
    quarn::sys::initProcess(argc, argv);
    std::string page = std::to_string(GetConsoleOutputCP()) + "\n";
    DWORD written = 0;
    WriteFile(result, page.data(), static_cast<DWORD>(page.size()), &written, nullptr);
    quarn::sys::exitProcess(0);
  } else if (what == "codepages") {
    out << std::to_string(GetConsoleOutputCP()) << "\n" << quarn::sys::flush;
    startSelf({"codepage"}, 0, true);
    out << std::to_string(GetConsoleOutputCP()) << "\n";
  } else if (what == "stubborn") {
    SetConsoleCtrlHandler(nullptr, TRUE);
    Sleep(60000);
  } else {
    quarn::sys::standardError() << "quarn-test-child: unknown call\n";
    return 2;
  }
  return 0;
}
