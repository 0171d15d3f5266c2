// The smart card's PIN, with the security indicator. This system reports
// smart cards as unsupported, so the flow never shows it; it is built all the
// same.
#pragma once

#include "smartcard_pin_interaction.h"
#include "ui_smartcard_pin_interaction.h"
#include "widget_interaction.h"

class SmartcardPinInteraction_Qt : public WidgetSecurityInteraction<SmartcardPinInteraction> {
 public:
  explicit SmartcardPinInteraction_Qt(std::weak_ptr<SettingsManager> settings);

  // Showing starts with an empty PIN field.
  void show_interaction() override;

  // The PIN, which leaves the field as it is read.
  std::string pin() const override;
  void set_pin(const std::string& pin) override;
  void set_widget_focus() override;

  const Ui_smartcard_pin_interactionClass& form() const { return m_ui; }

 private:
  Ui_smartcard_pin_interactionClass m_ui;
};
