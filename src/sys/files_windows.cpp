// Paths are UTF-8 and reach the system as UTF-16. Windows has no permission
// bits: a mode without the owner's write bit is the read-only attribute, and
// everything else is left to the folder's access rules, which the new file
// inherits alike.
#include <windows.h>

#include <random>

#include "base/host_path.h"
#include "sys/files.h"
#include "sys/wide.h"
#include "sys/win32_error.h"
#include "sys/write_windows.h"

namespace quarn::sys {

namespace {

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  bool close() {
    if (!valid()) return true;
    bool ok = CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

bool readOnlyMode(int mode) {
  return (mode & 0200) == 0;
}

// Every writer holds a lock on one byte far past the end of its temporary
// file until it is done (where it is in no reader's way); a temporary file
// whose byte can be locked belongs to a write that has died.
bool lockMarker(HANDLE h, bool wait) {
  OVERLAPPED at{};
  at.Offset = 0xFFFFFFFE;
  at.OffsetHigh = 0x7FFFFFFF;
  DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  return LockFileEx(h, flags, 0, 1, 0, &at) != 0;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The temporary files of one target: the prefix, then digits.
bool isTempName(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return false;
  return name.substr(prefix.size()).find_first_not_of("0123456789") == std::string_view::npos;
}

// Sets or clears the read-only attribute; 0 or the error code.
DWORD setReadOnly(const std::wstring& path, bool readOnly) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
  DWORD wanted = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY)
                          : (attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  if (wanted != attributes && !SetFileAttributesW(path.c_str(), wanted)) return GetLastError();
  return 0;
}

// A write killed half way leaves its temporary file behind, holding what was
// being written (a token, say).
void removeLeftovers(const std::string& folder, const std::string& prefix) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(widen(resolveHostPath(folder, prefix + "*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = narrow(found.cFileName);
    if (!isTempName(name, prefix)) continue;
    std::wstring path = widen(resolveHostPath(folder, name));
    Handle h(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid() || !lockMarker(h.get(), false)) continue;
    setReadOnly(path, false);
    DeleteFileW(path.c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// A new file beside the target that nobody else can have opened, locked
// for as long as it is open.
Result<std::pair<HANDLE, std::wstring>> createTemp(const std::string& folder,
                                                   const std::string& prefix,
                                                   const std::string& path) {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  for (int attempt = 0;; ++attempt) {
    std::wstring name =
        widen(resolveHostPath(folder, prefix + std::to_string(generator() % 1000000000)));
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD err = GetLastError();
      if (err != ERROR_FILE_EXISTS || attempt == 100)
        return fail(win32PathError("open", path, err));
      continue;
    }
    lockMarker(h, true);
    // Another writer's clean-up may have taken it between open and lock.
    FILE_STANDARD_INFO info{};
    if (GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) &&
        !info.DeletePending) {
      return std::pair{h, name};
    }
    CloseHandle(h);
  }
}

// Where a write of `path` lands: the file at the end of its symbolic links,
// so that a link stays a link. A link that leads nowhere is replaced.
std::string writeTarget(const std::string& path) {
  std::wstring wide = widen(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return path;
  }
  Handle h(CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return path;
  std::wstring final(32768, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h.get(), final.data(), static_cast<DWORD>(final.size()),
                                      FILE_NAME_NORMALIZED);
  if (n == 0 || n >= final.size()) return path;
  final.resize(n);
  return narrow(final);
}

bool isFolder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// With `durable`, the content and the rename reach the disk before it returns.
Status writeThroughTemp(const std::string& path, std::string_view content, int mode, bool durable) {
  const std::string target = writeTarget(path);
  const std::string folder = hostDirName(target);
  const std::string prefix = "." + hostBaseName(target) + ".tmp";
  removeLeftovers(folder, prefix);
  auto temp = createTemp(folder, prefix, path);
  if (!temp) return fail(temp.error());
  // Closed, and so unlocked, only after the rename.
  Handle h(temp->first);
  const std::wstring& tempName = temp->second;

  Status written;
  if (!writeAll(h.get(), content, 1u << 30)) {
    written = fail(win32PathError("write", path, GetLastError()));
  }
  if (written && durable && !FlushFileBuffers(h.get())) {
    written = fail(win32PathError("sync", path, GetLastError()));
  }
  if (written && readOnlyMode(mode)) {
    if (DWORD err = setReadOnly(tempName, true); err != 0) {
      written = fail(win32PathError("chmod", path, err));
    }
  }
  const DWORD moveFlags = MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0);
  if (written && !MoveFileExW(tempName.c_str(), widen(target).c_str(), moveFlags)) {
    written = fail(win32PathError("rename", path, GetLastError()));
  }
  if (!written) {
    setReadOnly(tempName, false);
    DeleteFileW(tempName.c_str());
    return written;
  }
  if (!h.close()) return fail(win32PathError("close", path, GetLastError()));
  return {};
}

}  // namespace

Result<std::string> readFile(const std::string& path) {
  Handle h(CreateFileW(widen(path).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return fail(win32PathError("open", path, GetLastError()));
  std::string content;
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h.get(), buf, sizeof buf, &n, nullptr)) {
      DWORD err = GetLastError();
      // The writing end of a pipe closed: the end of the content.
      if (err == ERROR_BROKEN_PIPE) return content;
      return fail(win32PathError("read", path, err));
    }
    if (n == 0) return content;
    content.append(buf, n);
  }
}

Status writeFileAtomic(const std::string& path, std::string_view content, int mode) {
  return writeThroughTemp(path, content, mode, true);
}

Status writeFileAtomicUnsynced(const std::string& path, std::string_view content, int mode) {
  return writeThroughTemp(path, content, mode, false);
}

Status makeDirs(const std::string& path, int /*mode*/) {
  // The root (a drive, a share, a device) is never made, only what follows.
  const size_t rootLength = windowsRoot(path).size();
  size_t end = path.size();
  while (end > rootLength && (path[end - 1] == '\\' || path[end - 1] == '/'))
    --end;
  size_t i = rootLength;
  while (i < end) {
    size_t next = path.find_first_of("/\\", i);
    if (next == std::string::npos || next > end) next = end;
    std::string folder = path.substr(0, next);
    i = next + 1;
    if (next > 0 && (path[next - 1] == '\\' || path[next - 1] == '/')) continue;
    std::wstring wide = widen(folder);
    if (CreateDirectoryW(wide.c_str(), nullptr)) continue;
    DWORD err = GetLastError();
    if (err == ERROR_ALREADY_EXISTS || err == ERROR_ACCESS_DENIED) {
      // Someone else may have made it, or it is a folder we may not list.
      if (isFolder(wide)) continue;
      if (err == ERROR_ALREADY_EXISTS) err = ERROR_DIRECTORY;
    }
    return fail(win32PathError("mkdir", folder, err));
  }
  return {};
}

Status setMode(const std::string& path, int mode) {
  if (DWORD err = setReadOnly(widen(path), readOnlyMode(mode)); err != 0) {
    return fail(win32PathError("chmod", path, err));
  }
  return {};
}

bool fileExists(const std::string& path) {
  std::wstring wide = widen(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
  Handle h(CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return h.valid();
}

bool pathExists(const std::string& path) {
  return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace quarn::sys
