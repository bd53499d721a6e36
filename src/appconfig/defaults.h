// Values for the members of a config that were left at zero.
#pragma once

#include "appconfig/config.h"

namespace quarn::appconfig {

// A zero means "not set": fills scale, mount sizes, deploy and stop, and the
// check's timings when there is a check. Nothing else is touched.
void SetDefaults(Config& cfg);

}  // namespace quarn::appconfig
