// The choice of a saved connection. The flow reads kAlternative as "new
// connection"; otherwise it reads the chosen connection's name and rank.
#pragma once

#include <cstddef>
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
  // Which of the connections bearing the chosen name was chosen, 0 the
  // first in stored order: names repeat only in a list written by hand or by
  // an older build, and the user may have chosen a later one.
  virtual std::size_t selectedSavedConnectionRank() { return 0; }
  // A diagnostic dump of the list; may do nothing.
  virtual void display() = 0;

 protected:
  std::weak_ptr<SettingsManager> settings;
};
