#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <random>

#include "sys/files.h"
#include "sys/system_message.h"

namespace quarn::sys {

namespace {

// Closes the descriptor on every path out of a function.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

std::string parentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Status writeAll(int fd, std::string_view content, const std::string& path) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(pathError("write", path, errno));
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// Where a write of `path` lands: the file at the end of its chain of
// symbolic links, so that a link (kept by a dotfile manager, say) stays a
// link and the file it points to gets the new content.
Result<std::string> followLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    char target[4096];
    ssize_t n = ::readlink(current.c_str(), target, sizeof target);
    if (n < 0) {
      // Not a link, or nothing there yet: the write itself reports the rest.
      if (errno == EINVAL || errno == ENOENT || errno == ENOTDIR) return current;
      return fail(pathError("readlink", current, errno));
    }
    if (static_cast<size_t>(n) == sizeof target) {
      return fail(pathError("readlink", current, ENAMETOOLONG));
    }
    std::string next(target, static_cast<size_t>(n));
    current = next[0] == '/' ? next : parentOf(current) + "/" + next;
  }
  return fail(pathError("open", path, ELOOP));
}

// The temporary files of one target: the prefix, then digits.
bool isTempName(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return false;
  for (char c : name.substr(prefix.size())) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A write killed half way leaves its temporary file behind, holding what was
// being written (a token, say). Every writer locks its temporary file until
// it is done, so one that can be locked belongs to a write that has died.
void removeLeftovers(const std::string& folder, const std::string& prefix) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (!isTempName(entry->d_name, prefix)) continue;
    std::string name = folder + "/" + entry->d_name;
    Fd fd(::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() >= 0 && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) ::unlink(name.c_str());
  }
  ::closedir(dir);
}

std::string tempName(const std::string& folder, const std::string& prefix) {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  return folder + "/" + prefix + std::to_string(generator() % 1000000000);
}

// Locks the temporary file for as long as it is open; a file system without
// locks only loses the removal of leftovers.
void lockForLife(int fd) {
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

// A file without a name in `folder`, where the system offers one, so that a
// process killed while it writes leaves nothing behind. -1 otherwise.
int openUnnamed(const std::string& folder, int mode) {
#ifdef O_TMPFILE
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd >= 0) lockForLife(fd);
  return fd;
#else
  (void)folder;
  (void)mode;
  return -1;
#endif
}

// Gives the unnamed file a temporary name beside the target, to be renamed
// over it; nothing when that fails (it needs /proc).
std::optional<std::string> nameUnnamed(int fd, const std::string& folder,
                                       const std::string& prefix) {
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0;; ++attempt) {
    std::string name = tempName(folder, prefix);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return name;
    }
    if (errno != EEXIST || attempt == 100) return std::nullopt;
  }
}

// Creates a new named file beside the target that nobody else can have opened.
Result<std::pair<int, std::string>> createTemp(const std::string& folder, const std::string& prefix,
                                               int mode, const std::string& path) {
  for (int attempt = 0;; ++attempt) {
    std::string name = tempName(folder, prefix);
    int fd =
        ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0) {
      lockForLife(fd);
      // Another writer's clean-up may have taken it between open and lock.
      struct stat st {};
      if (::fstat(fd, &st) == 0 && st.st_nlink > 0) return std::pair{fd, name};
      ::close(fd);
      continue;
    }
    if (errno != EEXIST || attempt == 100) return fail(pathError("open", path, errno));
  }
}

Status fill(int fd, std::string_view content, const std::string& path, bool sync) {
  if (Status st = writeAll(fd, content, path); !st) return st;
  if (sync && ::fsync(fd) != 0) return fail(pathError("sync", path, errno));
  return {};
}

// Makes the rename itself durable; file systems without directory sync are
// no reason to fail a write that already took place.
void syncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

Status writeThroughTemp(const std::string& path, std::string_view content, int mode, bool sync) {
  Result<std::string> target = followLinks(path);
  if (!target) return fail(target.error());
  const std::string folder = parentOf(*target);
  const std::string prefix = "." + baseOf(*target) + ".tmp";
  removeLeftovers(folder, prefix);

  // The content gets a name only once it is whole (and on disk, when it is
  // synced); the file is closed (and unlocked) only after the rename.
  Fd fd(openUnnamed(folder, mode));
  std::string name;
  if (fd.get() >= 0) {
    if (Status st = fill(fd.get(), content, path, sync); !st) return st;
    std::optional<std::string> named = nameUnnamed(fd.get(), folder, prefix);
    if (named) {
      name = std::move(*named);
    } else {
      fd.reset();
    }
  }
  if (name.empty()) {
    auto temp = createTemp(folder, prefix, mode, path);
    if (!temp) return fail(temp.error());
    fd.reset(temp->first);
    name = std::move(temp->second);
    if (Status st = fill(fd.get(), content, path, sync); !st) {
      ::unlink(name.c_str());
      return st;
    }
  }
  if (::rename(name.c_str(), target->c_str()) != 0) {
    Error err = pathError("rename", path, errno);
    ::unlink(name.c_str());
    return fail(err);
  }
  if (sync) syncFolder(folder);
  return {};
}

}  // namespace

Result<std::string> readFile(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return fail(pathError("open", path, errno));
  std::string content;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(pathError("read", path, errno));
    }
    if (n == 0) return content;
    content.append(buf, static_cast<size_t>(n));
  }
}

Status writeFileAtomic(const std::string& path, std::string_view content, int mode) {
  return writeThroughTemp(path, content, mode, true);
}

Status writeFileAtomicUnsynced(const std::string& path, std::string_view content, int mode) {
  return writeThroughTemp(path, content, mode, false);
}

Status makeDirs(const std::string& path, int mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return fail(pathError("mkdir", path, ENOTDIR));
  }
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/')
    trimmed.pop_back();
  size_t slash = trimmed.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    Status parent = makeDirs(trimmed.substr(0, slash), mode);
    if (!parent) return parent;
  }
  if (::mkdir(trimmed.c_str(), static_cast<mode_t>(mode)) != 0) {
    int err = errno;
    // Someone else may have made it in the meantime.
    if (err == EEXIST && ::stat(trimmed.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return fail(pathError("mkdir", path, err));
  }
  return {};
}

Status setMode(const std::string& path, int mode) {
  if (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) {
    return fail(pathError("chmod", path, errno));
  }
  return {};
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool pathExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace quarn::sys
