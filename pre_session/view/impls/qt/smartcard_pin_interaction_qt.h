// The smart card's PIN, with the security indicator. This system reports
// smart cards as unsupported, so the flow never shows it; it is built all the
// same.
#pragma once

#include "basic_interaction_impl_qt.h"
#include "smartcard_pin_interaction.h"
#include "ui_smartcard_pin_interaction.h"

class SmartcardPinInteraction_Qt : public SmartcardPinInteraction, public BasicInteractionImpl_Qt {
 public:
  explicit SmartcardPinInteraction_Qt(std::weak_ptr<SettingsManager> settings);

  // Showing starts with an empty PIN field.
  void show_interaction() override;
  void hide_interaction() override { setVisible(false); }
  EResultType result_interaction() const override { return BasicInteractionImpl_Qt::result_interaction(); }
  bool isFinished() const override { return m_finished; }
  void setFinished(bool finished) override { m_finished = finished; }

  void setSecurityIndicator(ESecurityLevel level, const std::string& server) override {
    set_security_indicator(level, server);
  }
  ESecurityLevel security_level() const override { return m_security_level; }
  std::string security_text() const override { return server_label_text(); }

  // The PIN, which leaves the field as it is read.
  std::string pin() const override;
  void set_pin(const std::string& pin) override;
  void set_widget_focus() override;

  const Ui_smartcard_pin_interactionClass& form() const { return m_ui; }

 private:
  Ui_smartcard_pin_interactionClass m_ui;
};
