// A new SecurID PIN, typed twice; OK only for two equal, non-empty entries.
#pragma once

#include "enter_pin_interaction.h"
#include "ui_enter_pin_interaction.h"
#include "widget_interaction.h"

class EnterPinInteraction_Qt : public WidgetInteraction<EnterPinInteraction> {
  Q_OBJECT

 public:
  explicit EnterPinInteraction_Qt(std::weak_ptr<SettingsManager> settings);

  // Showing starts with both fields empty (OK disabled, no mismatch shown).
  void show_interaction() override;

  // Each PIN leaves its field as it is read.
  std::string pin1() const override;
  void set_pin1(const std::string& pin) override;
  std::string pin2() const override;
  void set_pin2(const std::string& pin) override;
  void set_widget_focus() override;

  const Ui_enter_pin_interactionClass& form() const { return m_ui; }

 public slots:
  // Compares the two fields as they stand (reading them here takes nothing).
  void verify_matching_PINs() override;

 private:
  void clear_pins();

  Ui_enter_pin_interactionClass m_ui;
};
