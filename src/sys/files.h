// Whole-file reading and writing, directories and modes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quarn::sys {

// The system's message for a missing file is an Error::notFound, so callers
// can tell "does not exist" apart from other failures.
Result<std::string> readFile(const std::string& path);

// Writes through a temporary file created with `mode` in the same folder,
// then renames it over `path`: readers see the old or the new content, never
// a part, and the content never sits in a file with wider permissions. When
// `path` is a symbolic link, the file it points to (through any chain of
// links) is written, in that file's folder, and the link stays. A write
// killed half way leaves no temporary file that outlives the next write of
// the same file.
Status writeFileAtomic(const std::string& path, std::string_view content, int mode);
// The same without waiting for the disk, for a file that can be made again:
// a crash soon after may lose the new content or leave the file empty, but
// no reader ever sees a part of it.
Status writeFileAtomicUnsynced(const std::string& path, std::string_view content, int mode);

// Creates `path` and its missing parents with `mode`.
Status makeDirs(const std::string& path, int mode);
Status setMode(const std::string& path, int mode);
// Whether `path` leads to something, following symbolic links.
bool fileExists(const std::string& path);
// Whether anything is at `path` itself: a symbolic link counts, even one
// that leads nowhere.
bool pathExists(const std::string& path);

// The user's configuration directory ($XDG_CONFIG_HOME, else ~/.config; on
// Windows %AppData%). `getenv` is the lookup of the calling environment.
Result<std::string> userConfigDir(const std::function<std::string(std::string_view)>& getenv);

}  // namespace quarn::sys
