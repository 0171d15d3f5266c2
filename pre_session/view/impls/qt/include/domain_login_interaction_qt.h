// Windows password authentication: user name, password, the broker's domains
// and the security indicator. The user name and domain of the last accepted
// login are remembered (never the password) and offered when the flow has no
// user name of its own.
#pragma once

#include "domain_login_interaction.h"
#include "ui_domain_login_interaction.h"
#include "widget_interaction.h"

class DomainLoginInteraction_Qt : public WidgetSecurityInteraction<DomainLoginInteraction> {
  Q_OBJECT

 public:
  explicit DomainLoginInteraction_Qt(std::weak_ptr<SettingsManager> settings);

  // The dialog is made once and outlives the run that asked first: each
  // request hands on the settings of the run asking now, where the last
  // login is remembered and read.
  void bind(std::weak_ptr<SettingsManager> settings);

  // Showing starts with an empty password field.
  void show_interaction() override;

  void set_readonly_username(bool readonly) override;
  std::string username() const override;
  void set_username(const std::string& user) override;
  // The password, which leaves the field as it is read.
  std::string password() const override;
  void set_password(const std::string& password) override;
  std::string domain() const override;
  // Replaces the domains and makes entry index current (none when out of range).
  void set_domains(const std::vector<std::string>& domains, int index) override;
  int select_domain(const std::string& domain) override;
  void load_recent_login_details() override;
  void set_widget_focus() override;

  const Ui_domain_login_interactionClass& form() const { return m_ui; }

 private slots:
  void save_recent_login_details();
  void forget_password_on_reject(int result);

 private:
  Ui_domain_login_interactionClass m_ui;
};
