// Windows user name, password and domain.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "security_indicator_interaction.h"

class SettingsManager;

class DomainLoginInteraction : public SecurityIndicatorInteraction {
 public:
  explicit DomainLoginInteraction(std::weak_ptr<SettingsManager> settings)
      : settings(std::move(settings)) {}

  virtual void set_readonly_username(bool readonly) = 0;
  virtual std::string username() const = 0;
  virtual void set_username(const std::string& user) = 0;
  virtual std::string password() const = 0;
  virtual void set_password(const std::string& password) = 0;
  // The chosen domain.
  virtual std::string domain() const = 0;
  // Appends the domains to the choices and selects the entry at index; with
  // an empty list it only selects among the choices already present.
  virtual void set_domains(const std::vector<std::string>& domains, int index) = 0;
  // Selects the entry equal to the domain and returns its index; -1, selecting
  // nothing, when the domain is empty or not among the choices.
  virtual int select_domain(const std::string& domain) = 0;
  // Presets user name and domain from the recent login details.
  virtual void load_recent_login_details() = 0;
  // Focus on the first empty field (user name before password); when both
  // are filled, on the domain if none can be chosen, else on the accept action.
  virtual void set_widget_focus() = 0;

 protected:
  std::weak_ptr<SettingsManager> settings;
};
