// SecurID user name and passcode, with the security indicator.
#pragma once

#include "rsa_passcode_interaction.h"
#include "ui_enter_rsa_passcode_interaction.h"
#include "widget_interaction.h"

class RSAPasscodeInteraction_Qt : public WidgetSecurityInteraction<RsaPasscodeInteraction> {
 public:
  RSAPasscodeInteraction_Qt();

  // Showing starts with an empty passcode field.
  void show_interaction() override;

  void set_readonly_username(bool on) override;
  std::string username() const override;
  void set_username(const std::string& user) override;
  // The passcode, which leaves the field as it is read.
  std::string passcode() const override;
  void set_passcode(const std::string& passcode) override;
  void set_widget_focus() override;

  const Ui_enter_rsa_passcode_interactionClass& form() const { return m_ui; }

 private:
  Ui_enter_rsa_passcode_interactionClass m_ui;
};
