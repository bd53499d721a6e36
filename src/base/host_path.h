// Paths on the user's machine (the config file's folder, the build context,
// the Dockerfile, import targets), by the rules of the system the program
// runs on. Paths inside a config or a container are "/"-only: base/path.h.
//
// On Windows a path starts with an optional root: a drive ("C:", "C:\"), a
// share ("\\server\share\"), a device ("\\?\C:\", "\\.\") or a bare "\".
// Drive, share, device and rooted paths are absolute; "/" and "\" both
// separate; cleaning writes "\". Everything is lexical; nothing is looked up.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quarn {

enum class PathStyle { Posix, Windows };

#ifdef _WIN32
inline constexpr PathStyle kHostPathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kHostPathStyle = PathStyle::Posix;
#endif

// The root of a Windows path as written, separators included ("C:\",
// "\\server\share\", "C:", "\"); empty for a relative path.
std::string_view windowsRoot(std::string_view path);

bool isAbsoluteHostPath(std::string_view path, PathStyle style = kHostPathStyle);

// The lexical cleaning of base/path.h, keeping the root; ".." never climbs
// above a root. Device paths ("\\?\...") stand as given: the system does not
// clean them either.
std::string cleanHostPath(std::string_view path, PathStyle style = kHostPathStyle);

// The folder of a file path: "." for a bare name, the root for a file in it.
std::string hostDirName(std::string_view path, PathStyle style = kHostPathStyle);
// The last element.
std::string hostBaseName(std::string_view path, PathStyle style = kHostPathStyle);

// `path` as it stands when it is absolute or names a drive, otherwise joined
// to `dir` and cleaned.
std::string resolveHostPath(std::string_view dir, std::string_view path,
                            PathStyle style = kHostPathStyle);

// The path with "/" for every separator, for text that reads alike on every
// system.
std::string slashHostPath(std::string_view path, PathStyle style = kHostPathStyle);

// Conversions with std::filesystem through UTF-8 (a plain narrow string would
// be read in the ANSI code page on Windows).
std::filesystem::path fsPath(std::string_view utf8);
std::string utf8Path(const std::filesystem::path& p);

}  // namespace quarn
