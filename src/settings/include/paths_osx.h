// The application's resources directory.
#pragma once

#include <string>

// Absolute path of the resources directory, ending in "/"; empty when the
// bundle's paths cannot be read.
std::string kovra_client_get_resources_path();
