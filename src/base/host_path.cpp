/*
 * Splits, cleans and joins file paths as plain text under Posix or Windows rules, picked by a
 * style argument. The Posix side mostly hands over to the "/"-only functions of base/path.h. The
 * Windows side first asks windowsRoot for the prefix that must survive, works on the elements
 * after it, and builds most of its results through cleanWindows. The last two functions convert to
 * and from std::filesystem.
 */
#include "base/host_path.h"

#include <vector>

#include "base/path.h"

namespace quarn {

namespace {

bool isSeparator(char c) {
  return c == '/' || c == '\\';
}

bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Expects a root from windowsRoot. Drive roots have at most three characters, so the size test
// rules them out as well as guarding root[2].
bool isDevice(std::string_view root) {
  return root.size() >= 4 && (root[2] == '?' || root[2] == '.');
}

// Where the element that starts at `i` ends, and past its separator.
size_t elementEnd(std::string_view path, size_t i) {
  while (i < path.size() && !isSeparator(path[i]))
    ++i;
  return i;
}
size_t pastSeparator(std::string_view path, size_t i) {
  return i < path.size() ? i + 1 : i;
}

// Only `a` is upper-cased, so `b` has to be given in capitals.
bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// The root as the cleaned form writes it.
std::string normalRoot(std::string_view root) {
  std::string out(root);
  for (char& c : out)
    if (c == '/') c = '\\';
  // A share is always followed by its folders.
  if (out.size() >= 2 && out[0] == '\\' && out[1] == '\\' && out.back() != '\\') out += '\\';
  return out;
}

// The elements are views into `path`, used as a stack that ".." pops. "C:/a/../b//c" has the root
// "C:/", pushes a, pops it, then keeps b and c, which gives "C:\b\c".
std::string cleanWindows(std::string_view path) {
  std::string_view root = windowsRoot(path);
  if (isDevice(root)) return std::string(path);
  const bool rooted = !root.empty() && isSeparator(root.back());
  std::vector<std::string_view> parts;
  size_t i = root.size();
  while (i < path.size()) {
    size_t end = elementEnd(path, i);
    std::string_view part = path.substr(i, end - i);
    i = pastSeparator(path, end);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." that was kept is not popped by the next one, so "..\.." stays whole. With nothing
      // to pop, ".." is dropped under a rooted start and kept after a bare drive, as in "C:..\x".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted && !(root.size() >= 2 && isSeparator(root[0]))) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = normalRoot(root);
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '\\';
    out += parts[k];
  }
  // With no elements left, an empty path becomes "." and "C:" becomes "C:.", while a share already
  // names a folder by itself.
  if (parts.empty() && !rooted && !(out.size() >= 2 && out[0] == '\\')) out += '.';
  return out;
}

}  // namespace

// The result is a view into `path`. "\\server\share\dir" starts at 2 and skips two elements,
// giving "\\server\share\"; "\\?\UNC\server\share\x" starts at 4 and skips three; "\\?\C:\x" skips
// one and gives "\\?\C:\".
std::string_view windowsRoot(std::string_view path) {
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    size_t i = 2;
    size_t elements = 2;  // server and share
    if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && isSeparator(path[3])) {
      // A device path: its first element, or a share after "UNC".
      i = 4;
      size_t end = elementEnd(path, i);
      elements = equalsNoCase(path.substr(i, end - i), "UNC") ? 3 : 1;
    }
    for (size_t k = 0; k < elements && i < path.size(); ++k)
      i = pastSeparator(path, elementEnd(path, i));
    return path.substr(0, i);
  }
  if (path.size() >= 2 && isLetter(path[0]) && path[1] == ':') {
    return path.substr(0, path.size() >= 3 && isSeparator(path[2]) ? 3 : 2);
  }
  if (!path.empty() && isSeparator(path[0])) return path.substr(0, 1);
  return {};
}

bool isAbsoluteHostPath(std::string_view path, PathStyle style) {
  if (style == PathStyle::Posix) return !path.empty() && path.front() == '/';
  std::string_view root = windowsRoot(path);
  // "C:name" is relative to the current folder of that drive.
  return !root.empty() && !(root.size() == 2 && root[1] == ':');
}

std::string cleanHostPath(std::string_view path, PathStyle style) {
  return style == PathStyle::Posix ? cleanPath(path) : cleanWindows(path);
}

std::string hostDirName(std::string_view path, PathStyle style) {
  if (style == PathStyle::Posix) return dirName(path);
  std::string_view root = windowsRoot(path);
  size_t last = path.find_last_of("/\\");
  // True when the file sits directly in the root: "C:\a.txt" has its last separator at 2, inside a
  // root of 3 characters, and gives "C:\"; "C:a.txt" has none and gives "C:.".
  if (last == std::string_view::npos || last < root.size()) {
    return root.empty() ? "." : cleanWindows(root);
  }
  return cleanWindows(path.substr(0, last + 1));
}

std::string hostBaseName(std::string_view path, PathStyle style) {
  if (style == PathStyle::Posix) return baseName(path);
  std::string_view root = windowsRoot(path);
  // Taking the root off first keeps the drive out of the name, so "C:x" gives "x".
  std::string_view rest = path.substr(root.size());
  while (!rest.empty() && isSeparator(rest.back()))
    rest.remove_suffix(1);
  if (rest.empty()) return root.empty() ? "." : "\\";
  size_t last = rest.find_last_of("/\\");
  return std::string(last == std::string_view::npos ? rest : rest.substr(last + 1));
}

std::string resolveHostPath(std::string_view dir, std::string_view path, PathStyle style) {
  if (style == PathStyle::Posix) {
    if (!path.empty() && path.front() == '/') return std::string(path);
    return cleanPath(std::string(dir) + "/" + std::string(path));
  }
  // A root of whatever kind stops the join, so "\x" and "C:x" also come back uncleaned and without
  // regard to `dir`.
  if (!windowsRoot(path).empty()) return std::string(path);
  // "C:" alone is that drive's current folder; a separator would name its
  // root. A device path is not cleaned, so it must not get a second one.
  const bool bareDrive = dir.size() == 2 && dir[1] == ':';
  // "C:\w" and "..\x" join to "C:\w\..\x", cleaned to "C:\x"; "C:" and "a" give "C:a".
  const bool separated = !dir.empty() && isSeparator(dir.back());
  return cleanWindows(std::string(dir) + (bareDrive || separated ? "" : "\\") + std::string(path));
}

std::string slashHostPath(std::string_view path, PathStyle style) {
  std::string out(path);
  // In Posix style a backslash is an ordinary character of a name and stays.
  if (style == PathStyle::Windows) {
    for (char& c : out)
      if (c == '\\') c = '/';
  }
  return out;
}

std::filesystem::path fsPath(std::string_view utf8) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string utf8Path(const std::filesystem::path& p) {
  std::u8string text = p.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace quarn
