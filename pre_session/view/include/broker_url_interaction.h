// The broker address: typed, chosen from the recently used ones, optionally
// named as a saved connection or marked as a host reached directly.
#pragma once

#include <string>
#include <vector>

#include "interaction.h"
#include "saved_connection_info.h"

class PreSessionController;

class BrokerUrlInteraction : public Interaction {
 public:
  // The controller is borrowed; implementations reach the settings through
  // PreSessionController::settingsManager.
  explicit BrokerUrlInteraction(PreSessionController* controller) : controller(controller) {}

  virtual void setBrokerUrl(const std::string& url) = 0;
  // For listing them and for refusing a name already in use. The list stays
  // owned by the caller and alive while the interaction is shown.
  virtual void setSavedConnections(const std::vector<SavedConnectionInfo>* connections) = 0;
  virtual void setConnectionName(const std::string& name) = 0;
  virtual void setDirectConnection(bool direct) = 0;
  virtual void enableBackButton(bool enable) = 0;
  virtual std::string getBrokerUrl() = 0;
  virtual std::string getConnectionName() = 0;
  virtual bool isDirectConnection() = 0;
  // The address choices, from and to the recently used broker addresses.
  virtual void load_recent_servers() = 0;
  virtual void save_recent_servers() = 0;
  // Writes the current address choices to the log.
  virtual void display() = 0;

 protected:
  PreSessionController* controller;
};
