#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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
  // Closes now and reports the result, which for a written file can be the
  // first sign of a failed write.
  int close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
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

// Creates a new file beside `path` that nobody else can have opened.
Result<std::pair<int, std::string>> createTemp(const std::string& path, int mode) {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  std::string prefix = parentOf(path) + "/." + baseOf(path) + ".tmp";
  for (int attempt = 0;; ++attempt) {
    std::string name = prefix + std::to_string(generator() % 1000000000);
    int fd =
        ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0) return std::pair{fd, name};
    if (errno != EEXIST || attempt == 100) return fail(pathError("open", path, errno));
  }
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
  auto temp = createTemp(path, mode);
  if (!temp) return fail(temp.error());
  Fd fd(temp->first);
  const std::string& tempName = temp->second;

  Status written = writeAll(fd.get(), content, path);
  if (written && sync && ::fsync(fd.get()) != 0) written = fail(pathError("sync", path, errno));
  if (written && fd.close() != 0) written = fail(pathError("close", path, errno));
  if (written && ::rename(tempName.c_str(), path.c_str()) != 0) {
    written = fail(pathError("rename", path, errno));
  }
  if (!written) {
    ::unlink(tempName.c_str());
    return written;
  }
  if (sync) syncFolder(parentOf(path));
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

}  // namespace quarn::sys
