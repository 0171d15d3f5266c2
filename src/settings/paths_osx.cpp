/*
 * Builds the resources directory's absolute path from the bundle path and the resources path
 * relative to it, logging and returning an empty text when either cannot be read.
 */
#include "paths_osx.h"

#include "osx_services.h"
#include "zorv_event.h"

std::string kovra_client_get_resources_path() {
  std::optional<std::string> bundle = osx_services::bundle_path();
  if (!bundle) {
    mZORV_EVENT_LOG_MESSAGE(0, 1, 0, "%s: Error converting string.", "kovra_client_get_resources_path");
    return std::string();
  }
  std::optional<std::string> resources = osx_services::resources_directory_relative_path();
  if (!resources) {
    mZORV_EVENT_LOG_MESSAGE(0, 1, 0, "%s: Error converting string.", "kovra_client_get_resources_path");
    return std::string();
  }
  return *bundle + "/" + *resources + "/";
}
