// The manual page of one command, in the man macros.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "doc_tree.h"

namespace quarn::gendoc {

// `all` is the whole tree, for the pages that SEE ALSO names; `version` goes
// into the page footer.
std::string manPage(const CommandDoc& cmd, const std::vector<CommandDoc>& all,
                    std::string_view version);

}  // namespace quarn::gendoc
