#pragma once

#include <string>

// Base address of the product's web service, without a trailing slash:
// DRIVESWEEP_SERVICE_URL when set, else the address built in.
std::string ServiceBaseUrl();
