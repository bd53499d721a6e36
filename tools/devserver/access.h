// Who may do what. An operator token may do everything; an organisation
// token acts only for its organisation and that organisation's apps; an app
// token only for its app. Each check names the organisation the answer is
// about, so the billing notice goes with it.
#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "router.h"

namespace quarn::devserver {

std::expected<OrgEntry*, Reply> orgFor(Call& call, std::string_view slug);
std::expected<AppEntry*, Reply> appFor(Call& call, std::string_view name);
// A 403 unless the caller holds an operator token; `what` completes
// "only an operator token may ...".
std::optional<Reply> operatorOnly(const Call& call, std::string_view what);

bool unpaidState(std::string_view billingState);

}  // namespace quarn::devserver
