// The API's paths, one family per file.
#pragma once

#include "router.h"

namespace quarn::devserver {

// One path segment, as a capture.
inline constexpr const char* kSeg = "([^/]+)";

void addAppRoutes(Router& r);         // info, apps, status, metrics
void addDeploymentRoutes(Router& r);  // deployments, releases, rollback, restart, scale
void addSecretRoutes(Router& r);
void addLogRoutes(Router& r);
void addOrgRoutes(Router& r);      // organisations, limits, alert channels
void addBillingRoutes(Router& r);  // billing, usage, setup, portal
void addTokenRoutes(Router& r);
void addVolumeRoutes(Router& r);
void addCertRoutes(Router& r);
void addServerRoutes(Router& r);

}  // namespace quarn::devserver
