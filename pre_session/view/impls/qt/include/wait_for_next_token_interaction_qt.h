// Tells the user to wait for the token's next code and press OK (Escape still
// rejects).
#pragma once

#include "ui_wait_for_next_token_interaction.h"
#include "wait_for_next_token_interaction.h"
#include "widget_interaction.h"

class WaitForNextTokenInteraction_Qt : public WidgetInteraction<WaitForNextTokenInteraction> {
 public:
  explicit WaitForNextTokenInteraction_Qt(std::weak_ptr<SettingsManager> settings);

  void set_widget_focus() override { m_ui.buttonBox->setFocus(Qt::OtherFocusReason); }

  const Ui_wait_for_next_token_interactionClass& form() const { return m_ui; }

 private:
  Ui_wait_for_next_token_interactionClass m_ui;
};
