// The choice of a desktop among those the broker offers.
#pragma once

#include <string>
#include <vector>

#include "connection_broker_client.h"
#include "security_indicator_interaction.h"

class VmListInteraction : public SecurityIndicatorInteraction {
 public:
  // Replaces the desktops offered.
  virtual void set_desktop_list(const ConnectionBrokerClient::DesktopInfoList& desktops) = 0;
  // A desktop to preselect.
  virtual void set_desktop_id(const std::string& id) = 0;
  // The id of the desktop chosen.
  virtual std::string desktop_id() const = 0;

 protected:
  // For the implementations: the desktops' ids in the order they are listed,
  // so that the chosen row gives the id.
  std::vector<std::string> desktop_ids;
};
