// The choice of a saved connection. The flow reads kAlternative as "new
// connection"; otherwise it reads the chosen connection's name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "interaction.h"
#include "saved_connection_info.h"

class SettingsManager;

class ConnectionManagerInteraction : public Interaction {
 public:
  explicit ConnectionManagerInteraction(std::weak_ptr<SettingsManager> settings)
      : settings(std::move(settings)) {}

  virtual void setSavedConnections(const std::vector<SavedConnectionInfo>* connections) = 0;
  virtual std::string selectedSavedConnectionName() = 0;
  // A diagnostic dump of the list; may do nothing.
  virtual void display() = 0;

 protected:
  std::weak_ptr<SettingsManager> settings;
};
