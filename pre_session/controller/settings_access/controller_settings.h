// The settings of a pre-session controller, as the broker-address dialog
// needs them: a weak pointer that stays safe after the controller is gone.
#pragma once

#include <memory>

class PreSessionController;
class SettingsManager;

std::weak_ptr<SettingsManager> controller_settings(PreSessionController* controller);
