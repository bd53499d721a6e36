// Static shell completion scripts for the whole command tree: commands,
// subcommands, flags with their short forms, and the values of flags that
// have fixed choices. Each shell finds the command path from the words
// before the cursor, skipping the values of flags that take one.
#pragma once

#include <string>
#include <vector>

#include "doc_tree.h"

namespace quarn::gendoc {

std::string bashCompletion(const std::vector<CommandDoc>& tree);
std::string zshCompletion(const std::vector<CommandDoc>& tree);
std::string fishCompletion(const std::vector<CommandDoc>& tree);
std::string powershellCompletion(const std::vector<CommandDoc>& tree);

// The long and short spellings of a flag: "--app" and "-a".
std::vector<std::string> spellings(const FlagDoc& flag);

// The text between single quotes in a POSIX shell or fish ("'" ends the
// quote, so it is written as '\'' there).
std::string singleQuoted(std::string_view text);

}  // namespace quarn::gendoc
