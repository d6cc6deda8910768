#pragma once

#include <QString>

namespace platform {

// Base address of the product's web service (reports), without a trailing
// slash. DRIVESWEEP_SERVICE_URL overrides the built-in default.
QString serviceBaseUrl();

// Address of the product's web site, opened by the more-menu.
QString siteUrl();

} // namespace platform
