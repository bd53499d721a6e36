// A child gets exactly its three standard handles (a handle list, so that
// no other inheritable handle of this process leaks into it), runs in a job
// object so that cancelling ends it with everything it started, and receives
// its arguments quoted the way the C runtime's parser splits them.
//
// Batch files are refused: cmd.exe would read their command line again by
// its own rules, under which an argument can run other commands.
#include <windows.h>

#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/host_path.h"
#include "base/text.h"
#include "sys/exec.h"
#include "sys/standard_streams.h"
#include "sys/wide.h"
#include "sys/win32_error.h"
#include "sys/write_windows.h"

namespace quarn::sys {

namespace {

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      h_ = std::exchange(other.h_, nullptr);
    }
    return *this;
  }
  HANDLE get() const { return h_; }
  bool open() const { return h_ != nullptr; }
  void reset() {
    if (h_ != nullptr) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

Error lastError(std::string_view what) {
  return Error::plain(std::string(what) + ": " + win32Message(GetLastError()));
}

// PATHEXT, or the system's default when it is not set.
std::vector<std::string> executableExtensions() {
  wchar_t buf[1024];
  DWORD n = GetEnvironmentVariableW(L"PATHEXT", buf, 1024);
  std::string text = n > 0 && n < 1024 ? narrow({buf, n}) : ".COM;.EXE;.BAT;.CMD";
  std::vector<std::string> exts;
  for (std::string_view rest = text; !rest.empty();) {
    size_t semi = rest.find(';');
    std::string ext(rest.substr(0, semi));
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    if (!ext.empty() && ext.front() == '.') exts.push_back(asciiLower(ext));
  }
  return exts;
}

std::string extensionOf(const std::string& path) {
  std::string base = hostBaseName(path);
  size_t dot = base.rfind('.');
  return dot == std::string::npos ? "" : asciiLower(base.substr(dot));
}

bool isFile(const std::string& path) {
  DWORD attributes = GetFileAttributesW(widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The file for `candidate`: as written when its extension is one of
// PATHEXT, otherwise with the first extension that names a file.
std::optional<std::string> withExtension(const std::string& candidate,
                                         const std::vector<std::string>& exts) {
  std::string ext = extensionOf(candidate);
  for (const std::string& e : exts) {
    if (!ext.empty() && e == ext)
      return isFile(candidate) ? std::optional(candidate) : std::nullopt;
  }
  for (const std::string& e : exts) {
    if (isFile(candidate + e)) return candidate + e;
  }
  return std::nullopt;
}

std::string currentFolder() {
  wchar_t buf[MAX_PATH * 4];
  DWORD n = GetCurrentDirectoryW(MAX_PATH * 4, buf);
  return n > 0 && n < MAX_PATH * 4 ? narrow({buf, n}) : ".";
}

// The program as the child is started with: a name with a folder part
// stands as given (relative to the child's working folder), any other is
// searched on PATH only, never in the current folder.
Result<std::string> lookPath(const std::string& program, const std::string& dir) {
  const std::vector<std::string> exts = executableExtensions();
  if (program.find_first_of("/\\:") != std::string::npos) {
    std::string path = resolveHostPath(dir.empty() ? currentFolder() : dir, program);
    // A missing file is for the system to report.
    return withExtension(path, exts).value_or(path);
  }
  wchar_t small[1];
  DWORD size = GetEnvironmentVariableW(L"PATH", small, 1);
  std::wstring pathVar(size, L'\0');
  if (size > 0) pathVar.resize(GetEnvironmentVariableW(L"PATH", pathVar.data(), size));
  const std::string path = narrow(pathVar);
  for (std::string_view rest = path; !rest.empty();) {
    size_t semi = rest.find(';');
    std::string entry(rest.substr(0, semi));
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') {
      entry = entry.substr(1, entry.size() - 2);
    }
    if (entry.empty()) continue;
    std::string folder =
        isAbsoluteHostPath(entry) ? entry : resolveHostPath(currentFolder(), entry);
    if (auto found = withExtension(resolveHostPath(folder, program), exts)) return *found;
  }
  return fail(Error::plain("exec: " + quote(program) + ": executable file not found in %PATH%"));
}

// One argument as CommandLineToArgvW and the C runtime read it back:
// backslashes are literal except before a quote, where each one is doubled.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

std::wstring commandLine(const std::string& program, const std::vector<std::string>& args) {
  // The program name is read up to the next unquoted space, without escapes.
  std::wstring line = L"\"" + widen(program) + L"\"";
  for (const std::string& arg : args) {
    line += L' ';
    appendQuoted(line, widen(arg));
  }
  return line;
}

// The standard handle of this process that a stream is, or 0.
DWORD ownStandardHandle(const Input* in) {
  return in == &standardInput() ? STD_INPUT_HANDLE : 0;
}

DWORD ownStandardHandle(const Output* out) {
  if (out == &standardOutput()) return STD_OUTPUT_HANDLE;
  return out == &standardError() ? STD_ERROR_HANDLE : 0;
}

// How one of the child's standard handles is connected.
struct StreamPlan {
  Handle child;      // inheritable, given to the child
  Handle parentEnd;  // our end of a pipe
};

Result<Handle> inheritableCopy(HANDLE h) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return fail(lastError("DuplicateHandle"));
  }
  return Handle(copy);
}

Result<Handle> nullDevice(bool childReads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE h = CreateFileW(L"NUL", childReads ? GENERIC_READ : GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(lastError("open NUL"));
  return Handle(h);
}

Result<StreamPlan> planStream(bool given, DWORD own, bool childReads) {
  StreamPlan plan;
  if (!given) {
    auto null = nullDevice(childReads);
    if (!null) return fail(null.error());
    plan.child = std::move(*null);
    return plan;
  }
  if (own != 0) {
    HANDLE h = GetStdHandle(own);
    // A process without that stream hands on the null device instead.
    auto copy =
        h == nullptr || h == INVALID_HANDLE_VALUE ? nullDevice(childReads) : inheritableCopy(h);
    if (!copy) return fail(copy.error());
    plan.child = std::move(*copy);
    return plan;
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) return fail(lastError("CreatePipe"));
  plan.child = Handle(childReads ? read : write);
  plan.parentEnd = Handle(childReads ? write : read);
  SetHandleInformation(plan.parentEnd.get(), HANDLE_FLAG_INHERIT, 0);
  return plan;
}

// Feeds the child's input on a thread of its own, then closes it. A failed
// write means that the child closed its input: the rest is not wanted.
void feed(std::string input, Handle pipe) {
  writeAll(pipe.get(), input, 1u << 30);
}

// Copies one of the child's outputs into `sink` until the child and all it
// started have closed it. The lock keeps two outputs that share a sink from
// writing at once.
void drain(Handle pipe, Output* sink, std::mutex* sinkLock) {
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(pipe.get(), buf, sizeof buf, &n, nullptr) || n == 0) return;
    std::lock_guard lock(*sinkLock);
    sink->write(std::string_view(buf, n));
    sink->flush();
  }
}

// The attribute list that limits inheritance to the given handles.
class HandleList {
 public:
  explicit HandleList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}
  ~HandleList() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;

  Result<LPPROC_THREAD_ATTRIBUTE_LIST> get() {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
      return fail(lastError("InitializeProcThreadAttributeList"));
    }
    list_ = list;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return fail(lastError("UpdateProcThreadAttribute"));
    }
    return list;
  }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Ends the child's whole tree when the context is cancelled: the job holds
// the child and everything it starts, and only those, for as long as
// runProcess holds the job's handle. Ending it after the child has exited
// still ends what keeps the child's outputs open, and leaves the result to
// the child's exit.
struct Killer {
  std::mutex mu;
  HANDLE job = nullptr;
  bool exited = false;
  bool killed = false;

  void kill() {
    std::lock_guard lock(mu);
    TerminateJobObject(job, 1);
    if (!exited) killed = true;
  }
};

}  // namespace

Status runProcess(Context& ctx, const std::string& dir, const std::string& program,
                  const std::vector<std::string>& args, Input* in, Output* out, Output* err) {
  if (program.empty()) return fail(Error::plain("exec: no command"));
  if (ctx.canceled()) return fail(Error::canceled());
  if (!dir.empty()) {
    DWORD attributes = GetFileAttributesW(widen(dir).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      return fail(Error::plain("chdir " + dir + ": " + win32Message(GetLastError())));
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return fail(Error::plain("chdir " + dir + ": " + win32Message(ERROR_DIRECTORY)));
    }
  }
  auto path = lookPath(program, dir);
  if (!path) return fail(path.error());
  if (std::string ext = extensionOf(*path); ext == ".bat" || ext == ".cmd") {
    return fail(Error::plain("exec: " + quote(*path) +
                             ": batch files are not run; put the program itself on PATH"));
  }

  const bool given[3] = {in != nullptr, out != nullptr, err != nullptr};
  const DWORD own[3] = {ownStandardHandle(in), ownStandardHandle(out), ownStandardHandle(err)};
  std::string input;
  if (in != nullptr && own[0] == 0) {
    Result<std::string> text = in->readAll(ctx);
    if (!text) return fail(text.error());
    input = std::move(*text);
  }

  StreamPlan plans[3];
  for (int i = 0; i < 3; ++i) {
    auto plan = planStream(given[i], own[i], i == 0);
    if (!plan) return fail(plan.error());
    plans[i] = std::move(*plan);
  }
  HandleList handles({plans[0].child.get(), plans[1].child.get(), plans[2].child.get()});
  auto attributes = handles.get();
  if (!attributes) return fail(attributes.error());
  Handle job(CreateJobObjectW(nullptr, nullptr));
  if (!job.open()) return fail(lastError("CreateJobObject"));

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = plans[0].child.get();
  startup.StartupInfo.hStdOutput = plans[1].child.get();
  startup.StartupInfo.hStdError = plans[2].child.get();
  startup.lpAttributeList = *attributes;

  std::wstring line = commandLine(program, args);
  std::wstring application = widen(*path);
  std::wstring folder = widen(dir);

  // Whatever this process printed must come before the child's output.
  standardOutput().flush();
  standardError().flush();

  // Suspended until it is in the job, so that nothing it starts escapes.
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE,
                      CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT,
                      nullptr, dir.empty() ? nullptr : folder.c_str(), &startup.StartupInfo,
                      &started)) {
    return fail(Error::plain("exec " + *path + ": " + win32Message(GetLastError())));
  }
  Handle process(started.hProcess);
  Handle thread(started.hThread);
  for (StreamPlan& plan : plans)
    plan.child.reset();
  if (!AssignProcessToJobObject(job.get(), process.get())) {
    Error e = lastError("AssignProcessToJobObject");
    TerminateProcess(process.get(), 1);
    return fail(e);
  }
  ResumeThread(thread.get());
  thread.reset();

  std::mutex sinkLock;
  std::vector<std::thread> pumps;
  if (plans[0].parentEnd.open())
    pumps.emplace_back(feed, std::move(input), std::move(plans[0].parentEnd));
  if (plans[1].parentEnd.open()) {
    pumps.emplace_back(drain, std::move(plans[1].parentEnd), out, &sinkLock);
  }
  if (plans[2].parentEnd.open()) {
    pumps.emplace_back(drain, std::move(plans[2].parentEnd), err, &sinkLock);
  }

  Killer killer;
  killer.job = job.get();
  {
    CancelCallback onCancel(ctx, [&killer] { killer.kill(); });
    WaitForSingleObject(process.get(), INFINITE);
    {
      std::lock_guard lock(killer.mu);
      killer.exited = true;
    }
    // What the child started may hold its outputs open for longer.
    for (std::thread& t : pumps)
      t.join();
  }
  DWORD code = 0;
  bool gotCode = GetExitCodeProcess(process.get(), &code) != 0;

  if (killer.killed) return fail(Error::canceled());
  if (!gotCode) return fail(lastError("GetExitCodeProcess"));
  if (code != 0) return fail(Error::plain("exit status " + std::to_string(code)));
  return {};
}

}  // namespace quarn::sys
