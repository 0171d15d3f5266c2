// SecurID user name and passcode, with the security indicator.
#pragma once

#include "basic_interaction_impl_qt.h"
#include "rsa_passcode_interaction.h"
#include "ui_enter_rsa_passcode_interaction.h"

class RSAPasscodeInteraction_Qt : public RsaPasscodeInteraction, public BasicInteractionImpl_Qt {
 public:
  RSAPasscodeInteraction_Qt();

  // Showing starts with an empty passcode field.
  void show_interaction() override;
  // Hiding only changes visibility; the passcode field is emptied at the next show or on a
  // rejection.
  void hide_interaction() override { setVisible(false); }
  // Forwards to the Qt base, so both bases give the same answer.
  EResultType result_interaction() const override { return BasicInteractionImpl_Qt::result_interaction(); }
  // m_finished comes from the Qt base; the flow sets and reads it through these two.
  bool isFinished() const override { return m_finished; }
  void setFinished(bool finished) override { m_finished = finished; }

  // The level and server go to the Qt base, which updates the labels registered with
  // set_security_labels; security_text reads the server label back.
  void setSecurityIndicator(ESecurityLevel level, const std::string& server) override {
    set_security_indicator(level, server);
  }
  ESecurityLevel security_level() const override { return m_security_level; }
  std::string security_text() const override { return server_label_text(); }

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
