#include "controller_settings.h"

#if __has_include("pre_session_controller.h")
#include "pre_session_controller.h"

std::weak_ptr<SettingsManager> controller_settings(PreSessionController* controller) {
  return controller ? controller->settingsManager() : std::weak_ptr<SettingsManager>();
}
#else
// Until the controller library is part of the build.
std::weak_ptr<SettingsManager> controller_settings(PreSessionController*) {
  return std::weak_ptr<SettingsManager>();
}
#endif
