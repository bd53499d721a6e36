#include <windows.h>

#include <cstdlib>

#include "sys/process.h"
#include "sys/wide.h"

namespace quarn::sys {

namespace {

UINT savedOutputPage = 0;

// The console outlives this process (it is the shell's), so its code page
// goes back to what it was, when the process ends by returning from main or
// through exitProcess.
void restoreOutputPage() {
  if (savedOutputPage != 0) SetConsoleOutputCP(savedOutputPage);
}

void showUtf8OnConsole() {
  DWORD mode = 0;
  if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) &&
      !GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode)) {
    return;
  }
  UINT page = GetConsoleOutputCP();
  if (page == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
  savedOutputPage = page;
  std::atexit(restoreOutputPage);
}

// The arguments after the program name, by the rules of the C runtime and
// CommandLineToArgvW: white space separates unless quoted, 2n backslashes
// before a quote are n and the quote is a delimiter, 2n+1 are n and a
// literal quote, and backslashes elsewhere are literal. The program name
// itself is read without escapes.
std::vector<std::wstring> splitCommandLine(std::wstring_view line) {
  size_t i = 0;
  if (i < line.size() && line[i] == L'"') {
    size_t close = line.find(L'"', 1);
    i = close == std::wstring_view::npos ? line.size() : close + 1;
  }
  while (i < line.size() && line[i] != L' ' && line[i] != L'\t')
    ++i;

  std::vector<std::wstring> args;
  for (;;) {
    while (i < line.size() && (line[i] == L' ' || line[i] == L'\t'))
      ++i;
    if (i >= line.size()) return args;
    std::wstring arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != L' ' && line[i] != L'\t'))) {
      size_t backslashes = 0;
      while (i < line.size() && line[i] == L'\\') {
        ++backslashes;
        ++i;
      }
      if (i < line.size() && line[i] == L'"') {
        arg.append(backslashes / 2, L'\\');
        if (backslashes % 2 == 1) {
          arg += L'"';
        } else if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
          // "" inside quotes is one literal quote.
          arg += L'"';
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
        continue;
      }
      arg.append(backslashes, L'\\');
      if (i < line.size() && (quoted || (line[i] != L' ' && line[i] != L'\t'))) arg += line[i++];
    }
    args.push_back(std::move(arg));
  }
}

}  // namespace

std::vector<std::string> initProcess(int /*argc*/, char** /*argv*/) {
  showUtf8OnConsole();
  std::vector<std::string> args;
  for (const std::wstring& arg : splitCommandLine(GetCommandLineW()))
    args.push_back(narrow(arg));
  return args;
}

[[noreturn]] void exitProcess(int status) {
  restoreOutputPage();
  std::_Exit(status);
}

std::string getEnv(std::string_view name) {
  std::wstring wideName = widen(name);
  std::wstring value(256, L'\0');
  for (;;) {
    DWORD n =
        GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) return {};
    if (n < value.size()) {
      value.resize(n);
      return narrow(value);
    }
    value.resize(n);
  }
}

}  // namespace quarn::sys
